/*
 * Collects host, newsgroups, CC, subject, body and attachments into CPostFields and hands them to
 * CPostCommand, which shares m_queue with the CPostingEngine built beside it. The engine gets the
 * current host through SelectedHost, read under the same mutex the combo box's handler writes
 * under, and reports queue counts back through a call queued to the window's thread. The form also
 * prepares replies: quoting an article to its group, or opening a mailto link for its sender
 * through m_opener. The destructor joins the engine, whose callbacks capture this form.
 */
#include "ui/CPostArticleForm.h"

#include "core/CEditReg.h"
#include "core/CFunctionHandler.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "nntp/CCatalogueHosts.h"
#include "ui/CAddressBookDialog.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <filesystem>

namespace
{
QPushButton* Button(const QString& text, CPostArticleForm* form, void (CPostArticleForm::*slot)())
{
    auto* button = new QPushButton(text, form);
    // The form is the context object, so the connection ends when the form is destroyed.
    QObject::connect(button, &QPushButton::clicked, form, slot);
    return button;
}
} // namespace

CPostArticleForm::CPostArticleForm(bool developerMode, IHostSource* hosts, QWidget* parent)
    : QWidget(parent), m_host(new QComboBox(this)), m_newsgroups(new QLineEdit(this)),
      m_cc(new QLineEdit(this)), m_subject(new QLineEdit(this)), m_body(new QPlainTextEdit(this)),
      m_attachments(new QListWidget(this)), m_queueCount(new QLabel(this)),
      m_opener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setWindowTitle("Post Article");
    // Without a host source the form makes its own CCatalogueHosts and keeps it in m_ownHosts, so
    // the engine's reference has an owner.
    if (!hosts)
    {
        m_ownHosts = std::make_unique<CCatalogueHosts>();
        hosts = m_ownHosts.get();
    }
    m_engine = std::make_unique<CPostingEngine>(
        m_queue, *hosts, [this] { return SelectedHost(); },
        [this](unsigned count)
        {
            // From the posting thread: the label is only touched on the window's thread.
            QMetaObject::invokeMethod(
                this, [this, count] { ShowQueueCount(count); }, Qt::QueuedConnection);
        },
        m_mail, CEngineContext::Installed());
    // The command is built after the engine because it takes the engine's pointer.
    m_command = std::make_unique<CPostCommand>(m_queue, m_engine.get(), CEngineContext::Installed());
    BuildLayout(developerMode);
    // Connected before FillHostComboBox, so the first host picked there already reaches
    // m_selectedHost.
    connect(m_host, &QComboBox::currentTextChanged, this,
            [this](const QString& host)
            {
                std::lock_guard<std::mutex> lock(m_hostMutex);
                m_selectedHost = host.toStdString();
            });
    FillHostComboBox();
    // Regular files left in the post folder are deleted each time a form is built.
    ClearPostFolder();
    ShowQueueCount(0);
}

CPostArticleForm::~CPostArticleForm()
{
    // The engine's callbacks capture this, so it must stop before the form's members go.
    m_engine->Join();
}

void CPostArticleForm::BuildLayout(bool developerMode)
{
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("Host:", this), 0, 0);
    grid->addWidget(m_host, 0, 1);
    QPushButton* newsgroups = Button("Newsgroups:", this, &CPostArticleForm::OnNewsgroups);
    newsgroups->setObjectName("newsgroupsButton");
    grid->addWidget(newsgroups, 1, 0);
    grid->addWidget(m_newsgroups, 1, 1);
    grid->addWidget(Button("CC:", this, &CPostArticleForm::OnCc), 2, 0);
    grid->addWidget(m_cc, 2, 1);
    grid->addWidget(new QLabel("Subject:", this), 3, 0);
    grid->addWidget(m_subject, 3, 1);
    m_host->setMinimumWidth(260);
    m_newsgroups->setPlaceholderText("newsgroups separated by blanks, commas or semicolons");
    m_cc->setPlaceholderText("e-mail copies to (optional)");

    auto* post = new QPushButton("Post", this);
    post->setDefault(true);
    post->setMinimumWidth(110);
    connect(post, &QPushButton::clicked, this, &CPostArticleForm::Post);
    auto* side = new QVBoxLayout;
    side->addWidget(post);
    m_queueCount->setObjectName("queueCount");
    side->addWidget(m_queueCount);
    if (developerMode)
    {
        m_developer = new QPushButton("!", this);
        m_developer->setToolTip("Developer mode");
        side->addWidget(m_developer);
    }
    side->addStretch(1);
    // The Post column spans all four field rows.
    grid->addLayout(side, 0, 2, 4, 1);

    auto* attachButtons = new QVBoxLayout;
    attachButtons->addWidget(Button("Add...", this, &CPostArticleForm::OnAttach));
    attachButtons->addWidget(Button("Delete", this, &CPostArticleForm::OnDeleteAttachment));
    attachButtons->addWidget(Button("Clear", this, &CPostArticleForm::OnClearAttachments));
    attachButtons->addStretch(1);
    auto* attachRow = new QHBoxLayout;
    attachRow->addWidget(m_attachments, 1);
    attachRow->addLayout(attachButtons);
    m_attachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_attachments->setMaximumHeight(110);

    // A fixed-width font and no wrapping show the body's lines as they are, one per screen line.
    QFont fixed("Monospace");
    fixed.setStyleHint(QFont::TypeWriter);
    m_body->setFont(fixed);
    m_body->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(m_body, 1);
    layout->addWidget(new QLabel("Attachments", this));
    layout->addLayout(attachRow);
}

void CPostArticleForm::FillHostComboBox()
{
    CFunctionHandler("CPostArticleForm::FillHostComboBox")
        .Run(
            [this]
            {
                std::vector<std::string> hosts = CAfxDataAccessNNTP().ListAllHosts();
                // Hosts are sorted by name and "default" is left out; the first one is selected,
                // or none (-1) when the list is empty.
                std::sort(hosts.begin(), hosts.end());
                m_host->clear();
                for (const std::string& host : hosts)
                    if (host != "default")
                        m_host->addItem(QString::fromStdString(host));
                m_host->setCurrentIndex(m_host->count() > 0 ? 0 : -1);
            });
}

void CPostArticleForm::ClearPostFolder() const
{
    // The error_code overloads keep a missing folder or a failed removal from throwing; subfolders
    // are left alone.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(CPostCommand::PostFolder(), error))
        if (entry.is_regular_file(error))
            std::filesystem::remove(entry.path(), error);
}

std::string CPostArticleForm::SelectedHost() const
{
    std::lock_guard<std::mutex> lock(m_hostMutex);
    // A copy is returned under the lock, so the caller never holds a reference into the shared
    // string.
    return m_selectedHost;
}

void CPostArticleForm::ShowQueueCount(unsigned count)
{
    m_queueCount->setText(QString("Msgs in Post Queue: %1").arg(count));
    emit queueCountChanged(count);
}

void CPostArticleForm::AddAttachment(const QString& path)
{
    // Empty paths are ignored; a path added twice is listed twice.
    if (!path.isEmpty())
        m_attachments->addItem(path);
}

QStringList CPostArticleForm::Attachments() const
{
    QStringList paths;
    for (int i = 0; i < m_attachments->count(); ++i)
        paths << m_attachments->item(i)->text();
    return paths;
}

void CPostArticleForm::OnAttach()
{
    for (const QString& path :
         QFileDialog::getOpenFileNames(this, "Select attachment file", QString(), "All (*)"))
        AddAttachment(path);
}

void CPostArticleForm::OnDeleteAttachment()
{
    // Deleting a list widget item also takes it out of the list.
    qDeleteAll(m_attachments->selectedItems());
}

void CPostArticleForm::OnClearAttachments()
{
    m_attachments->clear();
}

void CPostArticleForm::OnNewsgroups()
{
    // With no picker set the Newsgroups button does nothing.
    if (!m_picker)
        return;
    const QString chosen = m_picker(m_host->currentText(), m_newsgroups->text());
    // A null result means the picker was cancelled; an empty but non-null result clears the field.
    if (!chosen.isNull())
        m_newsgroups->setText(chosen);
}

void CPostArticleForm::OnCc()
{
    CAddressBookDialog book(this);
    if (book.exec() != QDialog::Accepted)
        return;
    // Splits on blanks, commas and semicolons; "a@x; b@y" plus chosen b@y and c@z gives "a@x, b@y,
    // c@z".
    QStringList recipients = m_cc->text().split(QRegularExpression("[\\s,;]+"), Qt::SkipEmptyParts);
    for (const QString& address : book.Chosen())
        if (!recipients.contains(address))
            recipients << address;
    m_cc->setText(recipients.join(", "));
}

bool CPostArticleForm::FromAddressSet() const
{
    try
    {
        // An address that is stored but empty also counts as not set.
        return !CEditReg().ReadText(CEditReg::UserKey(), "FromEMailAddress").empty();
    }
    catch (const std::exception&)
    {
        return false; // never entered
    }
}

bool CPostArticleForm::Post()
{
    // Stays false when a check fails, since the lambda returns before OnPost.
    bool queued = false;
    CFunctionHandler("CPostArticleForm::OnPost")
        .Run(
            [&]
            {
                if (m_host->currentText().trimmed().isEmpty())
                {
                    ShowWarning("You need to specify the news server.");
                    return;
                }
                // Without it the article would leave with an empty From line, which servers refuse.
                if (!FromAddressSet())
                {
                    ShowWarning(
                        "Your e-mail address is missing.\nPlease enter it as \"From e-mail address\" in the "
                        "user options.");
                    return;
                }
                CPostFields fields;
                fields.host = m_host->currentText().toStdString();
                fields.newsgroups = m_newsgroups->text().toStdString();
                fields.recipients = m_cc->text().toStdString();
                fields.subject = m_subject->text().toStdString();
                fields.body = m_body->toPlainText().toStdString();
                for (const QString& path : Attachments())
                    fields.attachments.push_back(path.toStdString());
                queued = m_command->OnPost(std::move(fields));
            });
    // The count is refreshed whether or not this post was queued.
    ShowQueueCount(QueueCount());
    return queued;
}

QString CPostArticleForm::QuoteBody(QString text)
{
    // CRLF is folded first so each line gets exactly one '>': "a\r\nb" becomes ">a\n>b", and an
    // empty text becomes ">".
    text.replace("\r\n", "\n");
    return ">" + text.replace('\n', "\n>");
}

void CPostArticleForm::ReplyToGroup(const QString& host, const QString& articleText,
                                    const QString& distribution, const QString& subject)
{
    emit activateRequested();
    const int index = m_host->findText(host);
    // A host that is not in the list leaves the current selection.
    if (index >= 0)
        m_host->setCurrentIndex(index);
    m_body->setPlainText(QuoteBody(articleText));
    m_newsgroups->setText(distribution);
    // "Re: " is prefixed even when the subject already starts with it.
    m_subject->setText("Re: " + subject);
}

QUrl CPostArticleForm::MailtoUrl(const QString& link)
{
    const QString trimmed = link.trimmed();
    // Anything but a mailto link gives an empty QUrl, which ReplyToSender reports as no address.
    if (!trimmed.startsWith("mailto:", Qt::CaseInsensitive))
        return QUrl();
    const QUrl parsed(trimmed, QUrl::StrictMode);
    // For a mailto URL the path is the address; any query is not part of it.
    const QString address = parsed.path();
    if (!parsed.isValid() || parsed.scheme().compare("mailto", Qt::CaseInsensitive) != 0 ||
        !CMailFacade::IsAcceptableAddress(address.toStdString()))
        return QUrl();
    // Only the address goes out: a query could ask the mail program to attach local files.
    QUrl url;
    url.setScheme("mailto");
    url.setPath(address);
    return url;
}

bool CPostArticleForm::ReplyToSender(const QString& mailLink)
{
    const QUrl url = MailtoUrl(mailLink);
    if (url.isEmpty())
    {
        ShowWarning("The article names no e-mail address to reply to.");
        return false;
    }
    // m_opener may be replaced; a null opener or one that returns false gives the same warning.
    if (!m_opener || !m_opener(url))
    {
        ShowWarning("Failed to start the mail program.");
        return false;
    }
    return true;
}
