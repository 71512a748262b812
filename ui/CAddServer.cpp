/*
 * Gathers and stores one news server's settings, for a new server or one already stored. BuildForm
 * lays out the fields, and Load fills them in update mode. Record turns the fields into a
 * CServerRecord, checked by Validate and written by Store. In add mode, accept then offers
 * TestConnection, which dials if needed and runs the test off the GUI thread. If the test fails,
 * the user may remove the row just added.
 */
#include "ui/CAddServer.h"

#include "core/CFunctionHandler.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CServerSecrets.h"
#include "nntp/CAfxRas.h"
#include "nntp/CCatalogueHosts.h"
#include "nntp/CConnectionTest.h"
#include "nntp/CTlsSession.h"
#include "ui/CQtPrompt.h"
#include "ui/CWorkerRun.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// This text stands in the entry list for the stored value "Default". Load and Record translate
// between the two.
const char* const CAddServer::DefaultEntryText = "LAN, DSL or Cable";

namespace
{
QLineEdit* Edit(QWidget* parent, const char* name, bool secret = false)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    if (secret)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// The index follows the encryption list's order, where 1 is "tls". Both "none" and "starttls" use
// 119.
int DefaultPort(int tlsIndex)
{
    return tlsIndex == 1 ? 563 : 119;
}
} // namespace

CAddServer::CAddServer(QWidget* parent, const QString& updateHost) : QDialog(parent), m_updateHost(updateHost)
{
    setObjectName(QStringLiteral("CAddServer"));
    setWindowTitle(IsUpdate() ? QStringLiteral("Update News Server") : QStringLiteral("Add News Server"));
    BuildForm();
    if (IsUpdate())
        CFunctionHandler("CAddServer::OnInitDialog").Run([&] { Load(updateHost.toStdString()); });
}

void CAddServer::BuildForm()
{
    auto* layout = new QVBoxLayout(this);
    auto* server = new QGroupBox(QStringLiteral("News server"), this);
    auto* serverForm = new QFormLayout(server);
    m_host = Edit(server, "host");
    m_host->setPlaceholderText(QStringLiteral("news.example.org"));
    m_userId = Edit(server, "userId");
    m_password = Edit(server, "password", true);
    m_port = new QSpinBox(server);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setRange(1, 65535);
    m_port->setValue(119);
    m_tls = new QComboBox(server);
    m_tls->setObjectName(QStringLiteral("tlsMode"));
    m_tls->addItem(QStringLiteral("None (plain NNTP)"), QStringLiteral("none"));
    m_tls->addItem(QStringLiteral("TLS from the start (NNTPS)"), QStringLiteral("tls"));
    m_tls->addItem(QStringLiteral("STARTTLS"), QStringLiteral("starttls"));
    connect(m_tls, &QComboBox::currentIndexChanged, this,
            [this](int index)
            {
                // Only a port still at a default follows the encryption choice. A custom port such
                // as 8119 is kept.
                if (m_port->value() == 119 || m_port->value() == 563)
                    m_port->setValue(DefaultPort(index));
            });
    m_certificate = Edit(server, "trustedCertificate");
    m_certificate->setPlaceholderText(QStringLiteral("PEM file or SHA-256 fingerprint (optional)"));
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), server);
    connect(browse, &QPushButton::clicked, this, &CAddServer::BrowseCertificate);
    auto* certificateRow = new QHBoxLayout;
    certificateRow->addWidget(m_certificate);
    certificateRow->addWidget(browse);
    serverForm->addRow(QStringLiteral("&Host name:"), m_host);
    serverForm->addRow(QStringLiteral("&User ID:"), m_userId);
    serverForm->addRow(QStringLiteral("&Password:"), m_password);
    serverForm->addRow(QStringLiteral("P&ort:"), m_port);
    serverForm->addRow(QStringLiteral("&Encryption:"), m_tls);
    auto* certificateLabel = new QLabel(QStringLiteral("Trusted &certificate:"), server);
    certificateLabel->setBuddy(m_certificate);
    serverForm->addRow(certificateLabel, certificateRow);
    layout->addWidget(server);

    auto* dialUp = new QGroupBox(QStringLiteral("Connection"), this);
    auto* dialForm = new QFormLayout(dialUp);
    m_entry = new QComboBox(dialUp);
    m_entry->setObjectName(QStringLiteral("rasEntry"));
    // The default entry is always at index 0, ahead of the enumerated dial-up entries.
    m_entry->addItem(QString::fromLatin1(DefaultEntryText));
    std::vector<std::string> entries;
    CAfxRas().EnumEntries(entries);
    for (const std::string& entry : entries)
        m_entry->addItem(QString::fromStdString(entry));
    m_rasUserId = Edit(dialUp, "rasUserId");
    m_rasPassword = Edit(dialUp, "rasPassword", true);
    dialForm->addRow(QStringLiteral("&Dial-up entry:"), m_entry);
    dialForm->addRow(QStringLiteral("Dial-up user &ID:"), m_rasUserId);
    dialForm->addRow(QStringLiteral("Dial-up pass&word:"), m_rasPassword);
    layout->addWidget(dialUp);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setMinimumHeight(m_status->fontMetrics().height() + 4);
    layout->addWidget(m_status);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAddServer::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAddServer::reject);
    layout->addWidget(buttons);
    setMinimumWidth(460);
}

void CAddServer::Load(const std::string& host)
{
    CServerRecord server;
    // When no row exists for the host, the form keeps its empty defaults.
    if (!CAfxDataAccessNNTP().GetHost(host, server))
        return;
    m_host->setText(QString::fromStdString(server.host));
    // The host identifies the row to update, so it cannot be changed here.
    m_host->setReadOnly(true);
    m_userId->setText(QString::fromStdString(server.userId));
    m_password->setText(QString::fromStdString(server.password));
    const QString entry = server.rasEntry == "Default" || server.rasEntry.empty()
                              ? QString::fromLatin1(DefaultEntryText)
                              : QString::fromStdString(server.rasEntry);
    // A stored entry that is not among the enumerated ones is still added, so it can be shown and
    // kept.
    if (m_entry->findText(entry) < 0)
        m_entry->addItem(entry);
    m_entry->setCurrentText(entry);
    m_rasUserId->setText(QString::fromStdString(server.rasUserId));
    m_rasPassword->setText(QString::fromStdString(server.rasPassword));
    // An unknown or empty TLS mode falls back to index 0.
    const int tls = m_tls->findData(QString::fromStdString(server.tlsMode));
    m_tls->setCurrentIndex(tls < 0 ? 0 : tls);
    // The port is set after the TLS index. The index-change handler may have just reset it, and
    // the stored port must win.
    m_port->setValue(server.port);
    // PEM text cannot fit the one-line field. It is kept aside and the field left empty, with the
    // placeholder saying so.
    if (server.trustedCertificate.find("-----BEGIN") != std::string::npos)
    {
        m_keptPem = server.trustedCertificate;
        m_certificate->setPlaceholderText(
            QStringLiteral("PEM certificate kept (a file or fingerprint here replaces it)"));
    }
    else
        m_certificate->setText(QString::fromStdString(server.trustedCertificate));
}

CServerRecord CAddServer::Record() const
{
    CServerRecord server;
    server.host = m_host->text().trimmed().toStdString();
    server.userId = m_userId->text().toStdString();
    server.password = m_password->text().toStdString();
    const QString entry = m_entry->currentText();
    // This reverses Load's mapping, so the default entry is stored as "Default".
    server.rasEntry = entry == QLatin1String(DefaultEntryText) ? "Default" : entry.toStdString();
    server.rasUserId = m_rasUserId->text().toStdString();
    server.rasPassword = m_rasPassword->text().toStdString();
    server.port = m_port->value();
    server.tlsMode = m_tls->currentData().toString().toStdString();
    // Checked in Validate; a file's certificates are kept, not its path.
    const std::string given = m_certificate->text().trimmed().toStdString();
    std::string error;
    // An empty field keeps the held PEM, or an empty value in add mode. If PrepareTrusted rejects
    // the text, the raw text is stored instead, and Validate refuses that case first.
    if (given.empty())
        server.trustedCertificate = m_keptPem;
    else if (!CTlsSession::PrepareTrusted(given, server.trustedCertificate, error))
        server.trustedCertificate = given;
    return server;
}

void CAddServer::SetStatus(const QString& text)
{
    m_status->setText(text);
}

bool CAddServer::Validate()
{
    const CServerRecord server = Record();
    // The checks run in order and stop at the first failure, each with its own message.
    if (server.host.empty())
    {
        QMessageBox::information(this, windowTitle(), QStringLiteral("Please enter server name."));
        return false;
    }
    // The host names the server's folder under the data root.
    if (!IsSafeComponent(server.host))
    {
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("The server name cannot be used as a folder name."));
        return false;
    }
    // Validate re-runs PrepareTrusted only for its error text; the prepared result is discarded.
    const std::string certificate = m_certificate->text().trimmed().toStdString();
    std::string kept, error;
    if (!certificate.empty() && !CTlsSession::PrepareTrusted(certificate, kept, error))
    {
        QMessageBox::information(this, windowTitle(), QString::fromStdString(error));
        return false;
    }
    // Any entry other than the default needs both dial-up credentials.
    if (server.rasEntry != "Default" && (server.rasUserId.empty() || server.rasPassword.empty()))
    {
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("Dial-up user ID and password required"));
        return false;
    }
    return true;
}

bool CAddServer::Store(const CServerRecord& server)
{
    // This stays false unless the body reaches one of its assignments.
    bool stored = false;
    CFunctionHandler("CAddServer::OnOK")
        .Run(
            [&]
            {
                CAfxDataAccessNNTP catalogue;
                if (IsUpdate())
                {
                    // Update mode reports success whatever UpdateHost does. Add mode uses
                    // AddHost's result.
                    catalogue.UpdateHost(server);
                    stored = true;
                }
                else
                    stored = catalogue.AddHost(server);
            });
    return stored;
}

void CAddServer::accept()
{
    if (!Validate())
        return;
    const CServerRecord server = Record();
    if (!Store(server))
        return;
    // A notice from CServerSecrets is shown once, when there is one after storing.
    const std::string notice = CServerSecrets::TakeNotice();
    if (!notice.empty())
        QMessageBox::information(this, windowTitle(), QString::fromStdString(notice));
    // The test is offered only when adding. Update mode closes straight after storing.
    if (!IsUpdate() &&
        CQtPrompt::ShowQuestion(this, QStringLiteral("Do you want to test connection?"),
                                QStringLiteral("Test news server"), EButtons::YesNo) == EAnswer::Yes)
        TestConnection(server);
    // The dialog closes even when the test led to the row being deleted.
    QDialog::accept();
}

bool CAddServer::DialIfNeeded(const CServerRecord& server)
{
    // No dialing is needed for the default entry or for an entry that is already connected.
    if (server.rasEntry == "Default")
        return true;
    CAfxRas ras;
    if (ras.IsEntryConnected(server.rasEntry))
        return true;
    const QString entry = QString::fromStdString(server.rasEntry);
    // Declining means no dial and no test.
    if (CQtPrompt::ShowQuestion(this, QStringLiteral("Do you want to dial %1 now?\n").arg(entry),
                                windowTitle(), EButtons::YesNo) != EAnswer::Yes)
        return false;
    SetStatus(QStringLiteral("Dialing %1...").arg(entry));
    if (!ras.Dial(server.rasEntry, server.rasUserId, server.rasPassword, "*", ""))
        QMessageBox::information(
            this, windowTitle(),
            QStringLiteral("Dialing %1 failed.\n%2").arg(entry, QStringLiteral("No dial-up service.")));
    // The result depends on the connection state after dialing, not on Dial's return value.
    return ras.IsEntryConnected(server.rasEntry);
}

void CAddServer::TestConnection(const CServerRecord& server)
{
    if (!DialIfNeeded(server))
        return;
    // The verdict starts at ConnectionFailed, so it stays a failure if the worker never sets it.
    CConnectionTest::EVerdict verdict = CConnectionTest::EVerdict::ConnectionFailed;
    QString tlsFailure;
    QPointer<CAddServer> self(this);
    // The attempts run off the GUI thread; the status line follows them.
    CWorkerRun::Run(
        [&verdict, &tlsFailure, host = server.host, self]
        {
            // Builds a fresh session on the worker thread. verdict and tlsFailure are captured by
            // reference and read after Run returns.
            CCatalogueHosts hosts;
            CMyNNTP session(hosts, CEngineContext::Installed());
            session.ApplyTimeouts();
            verdict = CConnectionTest::Run(session, host,
                                           [self](const std::string& text)
                                           {
                                               // Status text is handed to the GUI thread, and
                                               // dropped if the dialog is gone.
                                               CWorkerRun::OnGui(
                                                   [self, status = QString::fromStdString(text)]
                                                   {
                                                       if (self)
                                                           self->SetStatus(status);
                                                   });
                                           });
            tlsFailure = QString::fromStdString(session.TlsFailure());
        });
    // On success the verdict text is shown in both the status line and a message box.
    if (verdict == CConnectionTest::EVerdict::Success)
    {
        SetStatus(QString::fromStdString(CConnectionTest::VerdictText(verdict)));
        QMessageBox::information(this, windowTitle(),
                                 QString::fromStdString(CConnectionTest::VerdictText(verdict)));
        return;
    }
    QString question = QString::fromStdString(CConnectionTest::VerdictText(verdict)) +
                       QStringLiteral("\nDo you still want to add the server?");
    // A TLS failure detail goes to the status line alongside the question.
    if (!tlsFailure.isEmpty())
        SetStatus(QStringLiteral("TLS: ") + tlsFailure);
    // Only an explicit No removes the row stored by accept.
    if (CQtPrompt::ShowQuestion(this, question, QStringLiteral("Test news server"), EButtons::YesNo) ==
        EAnswer::No)
        CFunctionHandler("CAddServer::OnOK").Run([&] { CAfxDataAccessNNTP().DeleteHostRow(server.host); });
}

void CAddServer::BrowseCertificate()
{
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Trusted certificate"), QString(),
                                     QStringLiteral("Certificates (*.pem *.crt);;All files (*)"));
    // A cancelled file dialog leaves the field unchanged. A chosen path is read into certificates
    // later, by Record.
    if (!file.isEmpty())
        m_certificate->setText(file);
}
