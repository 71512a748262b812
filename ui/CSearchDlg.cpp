/*
 * Builds the search dialog and runs its exchange with the header list through the main window.
 * Start sends the forward-search message synchronously with the dialog as pointer. A non-zero
 * m_ticket afterwards marks a running search, and only status, range, position and warning
 * messages whose lParam equals that ticket are applied. Stop, Cancel and closing while a search
 * runs send the stop message and zero the ticket. Messages that arrive after that are ignored.
 */
#include "ui/CSearchDlg.h"

#include "core/CSeams.h"
#include "core/Messages.h"
#include "ui/CGreenProgressBar.h"
#include "ui/CQtMessageSink.h"
#include "ui/CQtPrompt.h"
#include "ui/CWindowEvent.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace
{
CQtMessageSink* QtSink()
{
    // Null when the installed sink is not the Qt one; the dialog is then never registered and
    // receives no search messages.
    return dynamic_cast<CQtMessageSink*>(&CSeams::Sink());
}

QPushButton* Button(const QString& text, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Names the widget and hands it back, so a widget can be created and named in one expression.
template <class T> T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Sends 1052 or 1055 to the main window, which hands it on to the header list.
void SendToMainWindow(uint32_t id, void* pointer)
{
    CWindowMessage message = CWindowMessage::Make(EWindow::MainWindow, id);
    message.pointer = pointer;
    // Called from the GUI thread, Send delivers at once, so the main window has handled the
    // message before this returns.
    CSeams::Sink().Send(message);
}
} // namespace

CSearchDlg::CSearchDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("CSearchDlg"));
    setWindowTitle(QStringLiteral("Search"));
    BuildLayout();
    // Registration lets the search messages addressed to the search dialog window reach event().
    if (CQtMessageSink* sink = QtSink())
        sink->Register(EWindow::SearchDialog, this);
}

CSearchDlg::~CSearchDlg()
{
    if (CQtMessageSink* sink = QtSink())
        sink->Unregister(EWindow::SearchDialog, this);
}

void CSearchDlg::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    auto* findRow = new QHBoxLayout;
    auto* findLabel = new QLabel(QStringLiteral("Find what"), this);
    m_findWhat = Named(new QLineEdit(this), "findWhat");
    findLabel->setBuddy(m_findWhat);
    findRow->addWidget(findLabel);
    findRow->addWidget(m_findWhat, 1);
    layout->addLayout(findRow);

    auto* keyword = Named(new QGroupBox(QStringLiteral("Keyword condition"), this), "keywordCondition");
    auto* keywordLayout = new QVBoxLayout(keyword);
    m_and = Named(new QRadioButton(QStringLiteral("And"), keyword), "and");
    m_or = Named(new QRadioButton(QStringLiteral("Or"), keyword), "or");
    // And is the default keyword condition.
    m_and->setChecked(true);
    keywordLayout->addWidget(m_and);
    keywordLayout->addWidget(m_or);
    auto* where = Named(new QGroupBox(QStringLiteral("Search"), this), "searchIn");
    auto* whereLayout = new QVBoxLayout(where);
    m_subject = Named(new QRadioButton(QStringLiteral("Subject"), where), "subject");
    m_sender = Named(new QRadioButton(QStringLiteral("Sender"), where), "sender");
    m_message = Named(new QRadioButton(QStringLiteral("Message"), where), "message");
    // Subject is the default field to search.
    m_subject->setChecked(true);
    whereLayout->addWidget(m_subject);
    whereLayout->addWidget(m_sender);
    whereLayout->addWidget(m_message);
    auto* checks = new QVBoxLayout;
    m_wholeWord = Named(new QCheckBox(QStringLiteral("Match whole word only"), this), "wholeWord");
    m_matchCase = Named(new QCheckBox(QStringLiteral("Match case"), this), "matchCase");
    checks->addWidget(m_wholeWord);
    checks->addWidget(m_matchCase);
    checks->addStretch();

    m_start = Button(QStringLiteral("Start"), "start", this);
    m_start->setDefault(true);
    m_cancel = Button(QStringLiteral("Cancel"), "cancel", this);
    m_stop = Button(QStringLiteral("Stop"), "stop", this);
    m_ok = Button(QStringLiteral("OK"), "ok", this);
    m_stop->hide();
    m_ok->hide();
    auto* buttons = new QVBoxLayout;
    for (QPushButton* button : {m_start, m_stop, m_cancel, m_ok})
        buttons->addWidget(button);
    buttons->addStretch();

    auto* middle = new QGridLayout;
    middle->addWidget(keyword, 0, 0);
    middle->addWidget(where, 0, 1);
    middle->addLayout(checks, 1, 0, 1, 2);
    // The button column sits in column 2 and spans both grid rows.
    middle->addLayout(buttons, 0, 2, 2, 1);
    layout->addLayout(middle);

    auto* line = Named(new QFrame(this), "separator");
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    m_status = Named(new QLabel(this), "status");
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status);
    m_progress = Named(new CGreenProgressBar(this), "progress");
    m_progress->setTextVisible(false);
    // The bar starts at 0..100 until a range message replaces the maximum.
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    layout->addWidget(m_progress);

    connect(m_start, &QPushButton::clicked, this, &CSearchDlg::OnStart);
    connect(m_stop, &QPushButton::clicked, this, &CSearchDlg::OnStop);
    connect(m_cancel, &QPushButton::clicked, this, &CSearchDlg::OnCancel);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(420);
}

CFilterCondition CSearchDlg::Condition() const
{
    CFilterCondition::CChoices choices;
    choices.text = m_findWhat->text().toStdString();
    choices.andWords = m_and->isChecked();
    choices.orWords = m_or->isChecked();
    choices.phrase = m_wholeWord->isChecked();
    choices.matchCase = m_matchCase->isChecked();
    choices.subject = m_subject->isChecked();
    choices.sender = m_sender->isChecked();
    choices.message = m_message->isChecked();
    return CFilterCondition(choices);
}

QString CSearchDlg::StatusText() const
{
    return m_status->text();
}

void CSearchDlg::SetRunning(bool running)
{
    m_start->setEnabled(!running);
    // Cancel stays enabled both while a search runs and while none does.
    m_cancel->setEnabled(true);
    // Stop is there while a search runs; otherwise Cancel does for both.
    m_stop->setVisible(running);
}

void CSearchDlg::OnStart()
{
    m_progress->setValue(0);
    m_status->setText(QStringLiteral("Search in progress... Please wait."));
    // The ticket is zeroed before the synchronous send, so a non-zero value afterwards can only
    // come from a search started during that send.
    m_ticket = 0;
    SetRunning(true);
    SendToMainWindow(Msg::UWM_FORWARD_SEARCH, this);
    // No newsgroup to search: the header list started nothing.
    if (m_ticket == 0)
    {
        m_status->clear();
        SetRunning(false);
    }
}

void CSearchDlg::OnStop()
{
    SetRunning(false);
    // The wait cursor covers the synchronous stop message and is restored once it returns.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SendToMainWindow(Msg::UWM_FORWARD_HEADER_1055, nullptr);
    // With the ticket cleared, event() drops anything the stopped search still sends.
    m_ticket = 0;
    QApplication::restoreOverrideCursor();
}

void CSearchDlg::OnCancel()
{
    // Pending events are handled first, so queued messages of the current search are applied
    // before the ticket is cleared.
    QCoreApplication::processEvents();
    OnStop();
    // By now the ticket is zero, so reject() does not send a second stop.
    reject();
}

void CSearchDlg::OnSearchEnded(bool finished)
{
    m_ticket = 0;
    SetRunning(false);
    // A finished search closes the dialog through Cancel's path: OnCancel sends the stop message
    // and rejects.
    if (finished)
        m_cancel->click();
}

void CSearchDlg::reject()
{
    // Closing by Escape or by the title bar stops a running search first.
    if (m_ticket != 0)
        OnStop();
    QDialog::reject();
}

bool CSearchDlg::event(QEvent* event)
{
    if (!CWindowEvent::IsWindowMessage(event))
        return QDialog::event(event);
    const CWindowMessage& message = static_cast<CWindowEvent*>(event)->Message();
    // What a stopped search still sends is dropped.
    if (m_ticket == 0 || message.lParam != m_ticket)
        return true;
    switch (message.id)
    {
    case Msg::UWM_SEARCH_STATUS:
        if (message.text)
            m_status->setText(QString::fromStdString(*message.text));
        break;
    case Msg::UWM_SEARCH_RANGE:
        // The maximum is capped at INT32_MAX because QProgressBar takes an int.
        m_progress->setRange(0, static_cast<int>(std::min<intptr_t>(message.wParam, INT32_MAX)));
        break;
    case Msg::UWM_SEARCH_POSITION:
        // The position is capped at the current maximum: with a range of 50, a position of 80
        // shows as 50.
        m_progress->setValue(static_cast<int>(std::min<intptr_t>(message.wParam, m_progress->maximum())));
        break;
    case Msg::UWM_SEARCH_WARNING:
        if (message.text)
            CQtPrompt::ShowWarning(this, QString::fromStdString(*message.text));
        break;
    default:
        break;
    }
    return true;
}
