/*
 * Scaffolding for tests that drive the program's Qt windows. CUiTestRoot makes a temporary data
 * root with its own settings and installs the Qt message and prompt seams for its lifetime.
 * CModalDriver polls for the active modal window and runs queued handlers strictly in order,
 * falling back to Yes or OK on unexpected message boxes. CTestNewsServer talks NNTP to a local
 * server through CNntpLine: it makes a uniquely named group with the server's control program,
 * posts to it, and polls GROUP until the article count shows. Shoot, WaitFor and LogLines take
 * screenshots, pump events until a condition holds, and read the log pane.
 */
#include "ui/support/CUiTestSupport.h"

#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "db/CNewsSchema.h"
#include "ui/CHistoryCtrl.h"
#include "ui/CHistoryLogView.h"
#include "ui/CMainFrame.h"
#include "ui/CQtMessageSink.h"
#include "ui/CQtPrompt.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QTcpSocket>

namespace
{
const char* const Ctlinnd = "/usr/lib/news/bin/ctlinnd";

// One synchronous NNTP session. Open connects and checks the greeting, Command sends a line and
// reads one reply, and Write sends raw data without reading anything.
class CNntpLine
{
public:
    bool Open()
    {
        m_socket.connectToHost(QStringLiteral("127.0.0.1"), 119);
        // The greeting must start with '2' (NNTP 200 or 201); a refused connection, a 3 s connect
        // timeout or a silent server all make Open fail.
        return m_socket.waitForConnected(3000) && Read().startsWith('2');
    }
    // Returns one reply line without its CRLF, or an empty array if any 5 s wait passes without a
    // full line; callers then see a reply matching no status code.
    QByteArray Read()
    {
        while (!m_socket.canReadLine())
            if (!m_socket.waitForReadyRead(5000))
                return QByteArray();
        return m_socket.readLine().trimmed();
    }
    QByteArray Command(const QByteArray& line)
    {
        m_socket.write(line + "\r\n");
        m_socket.flush();
        return Read();
    }
    // Reads no reply, so the article body and its closing dot can be sent before the single reply
    // is read separately.
    void Write(const QByteArray& data)
    {
        m_socket.write(data);
        m_socket.flush();
    }

private:
    QTcpSocket m_socket;
};
} // namespace

CUiTestRoot::CUiTestRoot() : m_dir(CTempDir::MakeCurrent | CTempDir::OwnSettings)
{
    // The sink and prompt are owned here but handed to CSeams as raw pointers, so they must be
    // uninstalled before the unique_ptrs free them.
    m_sink = std::make_unique<CQtMessageSink>();
    m_prompt = std::make_unique<CQtPrompt>();
    CSeams::Install(m_sink.get(), m_prompt.get());
    // The driver's timer starts in its constructor, so modal windows are answered from this point
    // on.
    m_driver = std::make_unique<CModalDriver>();
    CFirstRunSettings::EnsureAll();
    CNewsSchema::EnsureDataRoot(GetDataRoot());
}

CUiTestRoot::~CUiTestRoot()
{
    // Runs before any member is destroyed, so the seams are cleared while the sink and prompt
    // still exist.
    CSeams::Install(nullptr, nullptr);
}

void CUiTestRoot::SetNumber(const char* section, const char* name, uint32_t value)
{
    // A temporary CEditReg writes straight into the section's key; call this before the window is
    // built so the window reads the value.
    CEditReg().WriteNumber(CEditReg::SectionKey(section), name, value);
}

void CUiTestRoot::SetText(const char* section, const char* name, const std::string& value)
{
    CEditReg().WriteText(CEditReg::SectionKey(section), name, value);
}

CModalDriver::CModalDriver()
{
    // Polls on a timer because a modal dialog runs its own nested event loop, and Qt timers still
    // fire inside it.
    connect(&m_timer, &QTimer::timeout, this, &CModalDriver::Poll);
    m_timer.start(50);
}

void CModalDriver::Answer(QMessageBox::StandardButton button)
{
    // Matches any message box. Records its text, then clicks the requested button; if the box has
    // no such button, it is closed with the button value as its result.
    m_handlers.push_back({[](QWidget* widget) { return qobject_cast<QMessageBox*>(widget) != nullptr; },
                          [this, button](QWidget* widget)
                          {
                              auto* box = static_cast<QMessageBox*>(widget);
                              m_texts << box->text();
                              if (QAbstractButton* target = box->button(button))
                                  target->click();
                              else
                                  box->done(button);
                          }});
}

void CModalDriver::OnDialog(const QString& name, std::function<void(QWidget*)> body)
{
    // Matches by objectName alone, so the dialog must have that name set; until then the handler
    // stays at the front of the queue.
    m_handlers.push_back({[name](QWidget* widget) { return widget->objectName() == name; }, std::move(body)});
}

void CModalDriver::ChooseFile(const QString& path)
{
    m_handlers.push_back({[](QWidget* widget) { return qobject_cast<QFileDialog*>(widget) != nullptr; },
                          [path](QWidget* widget)
                          {
                              // As a user does it: the file's name typed into the dialog's name field, then
                              // Enter.
                              auto* dialog = static_cast<QFileDialog*>(widget);
                              // Points the dialog at the file's folder so the bare file name typed
                              // below resolves there.
                              dialog->setDirectory(QFileInfo(path).absolutePath());
                              // fileNameEdit is the name field of Qt's own dialog; without it
                              // there is nothing to type into, so the dialog is rejected with a
                              // warning.
                              auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                              if (!name)
                              {
                                  qWarning("the file dialog has no name field");
                                  dialog->reject();
                                  return;
                              }
                              name->setText(QFileInfo(path).fileName());
                              QTest::keyClick(name, Qt::Key_Return);
                          }});
}

// Each window is handled from a fresh event, so that a handler may itself open
// windows that the driver answers (a timer's slot is not entered again).
void CModalDriver::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    // m_lastHandled is a QPointer, so it becomes null when that window is deleted, and a later
    // window at the same address is not mistaken for it.
    if (!modal || modal == m_lastHandled || !modal->isVisible())
        return;
    std::function<void(QWidget*)> act;
    // Only the front handler is tried; a modal that does not match it falls through to the default
    // below or is ignored, and the queue does not advance.
    if (!m_handlers.empty() && m_handlers.front().matches(modal))
    {
        act = std::move(m_handlers.front().act);
        m_handlers.pop_front();
    }
    else if (qobject_cast<QMessageBox*>(modal))
    {
        // Unexpected boxes get their default and are remembered.
        act = [this](QWidget* widget)
        {
            auto* box = static_cast<QMessageBox*>(widget);
            m_texts << box->text();
            qWarning("answered: %s", qPrintable(box->text()));
            QAbstractButton* yes = box->button(QMessageBox::Yes);
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            // Yes is preferred over OK; a box with neither stays open, but m_lastHandled still
            // stops it being tried again.
            if (yes)
                yes->click();
            else if (ok)
                ok->click();
        };
    }
    if (!act)
        return;
    m_lastHandled = modal;
    // The action runs from a zero-delay single shot, not inside this slot, and the QPointer skips
    // it if the window closed in between.
    QPointer<QWidget> target(modal);
    QTimer::singleShot(0, this,
                       [target, act]
                       {
                           if (target)
                               act(target);
                       });
}

bool CTestNewsServer::Available(QString& why)
{
    CNntpLine line;
    if (!line.Open())
    {
        // why names the missing requirement; the server is checked before the control program.
        why = QStringLiteral("no news server on 127.0.0.1:119");
        return false;
    }
    if (!QFile::exists(QString::fromLatin1(Ctlinnd)))
    {
        why = QStringLiteral("ctlinnd is needed to make the test's newsgroup");
        return false;
    }
    return true;
}

CTestNewsServer::CTestNewsServer(const QString& prefix)
    : m_group(QStringLiteral("local.tarnwick.%1.%2").arg(prefix).arg(QDateTime::currentMSecsSinceEpoch()))
{
    // Creates the group with a 20-second timeout; m_made records exit status 0, so the destructor
    // removes only a group this object created.
    m_made = QProcess::execute(QString::fromLatin1(Ctlinnd),
                               {QStringLiteral("-t"), QStringLiteral("20"), QStringLiteral("newgroup"),
                                m_group, QStringLiteral("y"), QStringLiteral("tarnwick")}) == 0;
}

CTestNewsServer::~CTestNewsServer()
{
    if (m_made)
        QProcess::execute(QString::fromLatin1(Ctlinnd),
                          {QStringLiteral("-t"), QStringLiteral("20"), QStringLiteral("rmgroup"), m_group});
}

bool CTestNewsServer::Post(const QString& from, const QString& subject, const QString& body, QString& why,
                           const QString& references)
{
    CNntpLine line;
    if (!line.Open())
    {
        why = QStringLiteral("no connection");
        return false;
    }
    QByteArray reply = line.Command("POST");
    // 340 asks for the article; any other reply is passed back in why.
    if (!reply.startsWith("340"))
    {
        why = QString::fromLatin1(reply);
        return false;
    }
    QByteArray article = "From: " + from.toUtf8() + "\r\nNewsgroups: " + m_group.toUtf8() +
                         "\r\nSubject: " + subject.toUtf8() + "\r\n";
    if (!references.isEmpty())
        article += "References: " + references.toUtf8() + "\r\n";
    article += "\r\n";
    // Dot-stuffing: a body line starting with '.' gets one more, so a line "." is sent as ".." and
    // is not read as the end of the article.
    for (const QString& text : body.split(QLatin1Char('\n')))
        article += (text.startsWith(QLatin1Char('.')) ? "." : "") + text.toUtf8() + "\r\n";
    // The lone "." line ends the article; its reply (240 on success) is read before QUIT, so the
    // session is closed whatever the outcome.
    line.Write(article + ".\r\n");
    reply = line.Read();
    line.Command("QUIT");
    if (!reply.startsWith("240"))
    {
        why = QString::fromLatin1(reply);
        return false;
    }
    return true;
}

bool CTestNewsServer::PostDiscussion(QString& why)
{
    struct CArticle
    {
        const char* from;
        const char* subject;
        const char* body;
    };
    static const CArticle articles[] = {
        {"Ada Lindqvist <ada@example.org>", "Which newsreader do you use for binaries?",
         "I am looking for something that joins multi-part posts on its own.\nSuggestions welcome."},
        {"Bruno Keller <bruno@example.net>", "Re: Which newsreader do you use for binaries?",
         "> I am looking for something that joins multi-part posts on its own.\n\nOne with a batch mode that"
         " runs overnight works best for me."},
        {"Chiara Rossi <chiara@example.com>", "Re: Which newsreader do you use for binaries?",
         "yEnc support is a must these days.\nAnd a filter on the subject line."},
        {"Dmitri Volkov <dmitri@example.org>", "FAQ: posting etiquette for this group",
         "1. Quote only what you reply to.\n2. Put [n/m] in the subject of multi-part posts.\n3. No HTML."},
        {"Eva Novak <eva@example.net>", "Holiday pictures from the Tatra mountains [1/3]",
         "Part one of three. Shot with a 35 mm lens."},
        {"Eva Novak <eva@example.net>", "Holiday pictures from the Tatra mountains [2/3]",
         "Part two of three."},
        {"Eva Novak <eva@example.net>", "Holiday pictures from the Tatra mountains [3/3]",
         "Part three of three."},
        {"Felix Braun <felix@example.com>", "Server retention question",
         "How many days does your server keep text groups?"},
        {"Greta Holm <greta@example.org>", "Re: Server retention question",
         "Mine keeps a year of text and a few weeks of binaries."},
        {"Hugo Martin <hugo@example.net>", "Test, please ignore", "Just checking that posting works."},
        {"Ines Duarte <ines@example.com>", "Looking for the 1998 archive of this group",
         "Does anyone still have the old archive on disk?"},
        {"Jonas Weber <jonas@example.org>", "Re: Looking for the 1998 archive of this group",
         "I have most of it; I will post an index next week."},
    };
    for (const CArticle& article : articles)
        if (!Post(QString::fromLatin1(article.from), QString::fromLatin1(article.subject),
                  QString::fromLatin1(article.body), why))
            return false;
    // No References are passed, so these twelve articles are linked only by their "Re:" subjects;
    // the server may list them after a delay, hence the wait.
    return WaitForCount(static_cast<int>(std::size(articles)));
}

bool CTestNewsServer::WaitForCount(int count)
{
    // Up to 100 tries, 100 ms apart (about 10 s), each on a new connection. The trailing space in
    // "211 12 " stops a count of 120 from matching a wanted 12.
    for (int i = 0; i < 100; ++i)
    {
        CNntpLine line;
        if (line.Open())
        {
            const QByteArray reply = line.Command("GROUP " + m_group.toUtf8());
            if (reply.startsWith("211 " + QByteArray::number(count) + " "))
                return true;
        }
        QTest::qWait(100);
    }
    return false;
}

QImage Shoot(QWidget* widget, const QString& name)
{
    // grab renders the widget into a pixmap; the image is returned whether or not it is saved.
    QImage image = widget->grab().toImage();
    const QByteArray folder = qgetenv("TW_SCREENSHOT_DIR");
    if (!folder.isEmpty())
    {
        QDir().mkpath(QString::fromLocal8Bit(folder));
        image.save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
    return image;
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
    // done() is checked before the deadline, so a condition that is already true returns true even
    // with a zero timeout; qWait keeps events flowing between checks.
    QDeadlineTimer deadline(timeoutMs);
    while (!done())
    {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

QStringList LogLines(const CMainFrame& frame)
{
    // Lines of events already handled may still wait for the view's queued drain.
    frame.LogPane()->Drain();
    QStringList lines;
    // After the drain, rows are read in order from the history control.
    const CHistoryCtrl* history = frame.LogPane()->History();
    for (int row = 0; row < history->LineCount(); ++row)
        lines << history->Line(row);
    return lines;
}
