// The post form under a real window, posting to the local news server.
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"

#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "nntp/CCatalogueHosts.h"
#include "ui/CAddressBookDialog.h"
#include "ui/CPostArticleForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

namespace
{
// The posting tests expect a news server on this address at port 119 and skip without one.
const char* const kHost = "127.0.0.1";
const char* const kGroup = "local.test";

// True only for a normal exit with code 0 within 60 seconds. The tests rely on forms built
// afterwards reading the settings the CLI wrote.
bool RunCli(const QStringList& args)
{
    QProcess cli;
    cli.start(QString(TW_BINARY_DIR) + "/app/tarnwick-cli", args);
    return cli.waitForFinished(60000) && cli.exitStatus() == QProcess::NormalExit && cli.exitCode() == 0;
}

// Reads back what the server holds, over a plain socket of its own.
class CNewsReader
{
public:
    // A greeting code starting with "20" (200 or 201) counts as connected.
    bool Connect()
    {
        m_socket.connectToHost(kHost, 119);
        return m_socket.waitForConnected(5000) && Line().startsWith("20");
    }
    QString Command(const QString& line)
    {
        m_socket.write((line + "\r\n").toUtf8());
        return Line();
    }
    // Reads a multi-line reply up to the lone ".", undoing dot-stuffing. It stops early if the
    // connection drops.
    QStringList Block()
    {
        QStringList lines;
        for (QString line = Line(); line != "." && m_socket.state() == QAbstractSocket::ConnectedState;
             line = Line())
            lines << (line.startsWith("..") ? line.mid(1) : line);
        return lines;
    }
    // The body of the newest article of the group with this subject.
    QStringList BodyBySubject(const QString& subject)
    {
        const QStringList group = Command(QString("GROUP ") + kGroup).split(' ');
        if (group.value(0) != "211" ||
            !Command("XOVER " + group.value(2) + "-" + group.value(3)).startsWith("224"))
            return {};
        QString number;
        for (const QString& line : Block())
            if (line.section('\t', 1, 1) == subject)
                number = line.section('\t', 0, 0);
        if (number.isEmpty() || !Command("BODY " + number).startsWith("222"))
            return {};
        return Block();
    }

private:
    QString Line()
    {
        while (!m_socket.canReadLine())
            if (!m_socket.waitForReadyRead(10000))
                return QString();
        // chopped(2) strips the CRLF. An empty string means 10 seconds passed without a full line.
        return QString::fromUtf8(m_socket.readLine()).chopped(2);
    }
    QTcpSocket m_socket;
};

// The catalogue's records, handed out only once the test lets the posting thread go on.
class CHeldHosts : public IHostSource
{
public:
    std::optional<CHostRecord> FindHost(const std::string& host) override
    {
        while (!released)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return m_catalogue.FindHost(host);
    }
    std::atomic<bool> released{false};

private:
    CCatalogueHosts m_catalogue;
};

// The millisecond suffix keeps subjects distinct from posts that earlier runs left on the same
// server.
QString Unique(const QString& text)
{
    return text + " " + QString::number(QDateTime::currentMSecsSinceEpoch());
}
} // namespace

class CPostArticleFormTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void ServerListLeavesOutTheDefaultHost();
    void MissingFieldsQueueNothing_data();
    void MissingFieldsQueueNothing();
    void ReplyToGroupIsPostedQuotedAndReadBack();
    void VanishedAttachmentFailsOnlyItsPost();
    void ReplyToSenderHandsOnlyAMailtoAddressToTheDesktop_data();
    void ReplyToSenderHandsOnlyAMailtoAddressToTheDesktop();
    void AttachmentsAndAddressBook();
    void NewsgroupsButtonAsksThePicker();
    void Screenshot();

private:
    bool ServerThere();

    std::unique_ptr<CTempDir> m_dir;
    std::unique_ptr<CQueueSink> m_sink;
    std::unique_ptr<CRecordingPrompt> m_prompt;
    std::unique_ptr<CScopedSeams> m_seams;
};

// Each test gets a new current directory with its own settings. The CLI then registers the server
// and group, sets a From address, and sets retry and timeout values.
void CPostArticleFormTest::init()
{
    m_dir = std::make_unique<CTempDir>(CTempDir::MakeCurrent | CTempDir::OwnSettings);
    m_sink = std::make_unique<CQueueSink>();
    m_prompt = std::make_unique<CRecordingPrompt>();
    m_seams = std::make_unique<CScopedSeams>(m_sink.get(), m_prompt.get());
    QVERIFY(RunCli({"server", "add", kHost}));
    QVERIFY(RunCli({"groups", "add", kHost, kGroup}));
    QVERIFY(RunCli({"config", "set", "User", "FromEMailAddress", "poster@tarnwick.test", "--text"}));
    QVERIFY(RunCli({"config", "set", "Advanced", "ConnectionRetry", "3", "--number"}));
    QVERIFY(RunCli({"config", "set", "Advanced", "ConnectTimeout", "10", "--number"}));
    QVERIFY(RunCli({"config", "set", "Advanced", "ReceiveTimeout", "60", "--number"}));
}

// The seams are removed before the directory goes; sink and prompt are replaced by the next init.
void CPostArticleFormTest::cleanup()
{
    m_seams.reset();
    m_dir.reset();
}

bool CPostArticleFormTest::ServerThere()
{
    CNewsReader reader;
    return reader.Connect();
}

// Both added servers are listed in the order added, with the first selected. The developer button
// exists only when the form is built with true.
void CPostArticleFormTest::ServerListLeavesOutTheDefaultHost()
{
    QVERIFY(RunCli({"server", "add", "news.example.org"}));
    CPostArticleForm form;
    QCOMPARE(form.HostBox()->count(), 2);
    QCOMPARE(form.HostBox()->itemText(0), QString(kHost));
    QCOMPARE(form.HostBox()->itemText(1), QString("news.example.org"));
    QCOMPARE(form.HostBox()->currentIndex(), 0);
    QVERIFY(!form.DeveloperButton());
    CPostArticleForm developer(true);
    QVERIFY(developer.DeveloperButton());
    QVERIFY(m_prompt->Warnings().empty());
}

// Each row leaves one field out and gives the single expected warning. An empty message means the
// form asks a question instead.
void CPostArticleFormTest::MissingFieldsQueueNothing_data()
{
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("message");
    QTest::newRow("server") << "server"
                            << "You need to specify the news server.";
    QTest::newRow("newsgroup") << "newsgroup"
                               << "News group(s) required.";
    QTest::newRow("From address") << "from"
                                  << "Your e-mail address is missing.\nPlease enter it as \"From e-mail "
                                     "address\" in the user options.";
    QTest::newRow("subject, answered No") << "subject"
                                          << "";
}

void CPostArticleFormTest::MissingFieldsQueueNothing()
{
    QFETCH(QString, missing);
    QFETCH(QString, message);
    // Cleared before the form is built, so the form reads an empty From address.
    if (missing == "from")
        QVERIFY(RunCli({"config", "set", "User", "FromEMailAddress", "", "--text"}));
    CPostArticleForm form;
    form.NewsgroupsEdit()->setText(missing == "newsgroup" ? "" : kGroup);
    form.SubjectEdit()->setText(missing == "subject" ? "" : "subject");
    form.BodyEdit()->setPlainText("body");
    if (missing == "server")
        form.HostBox()->clear();
    // A refused post queues nothing and never starts the posting engine.
    QVERIFY(!form.Post());
    QCOMPARE(form.QueueCount(), 0u);
    QVERIFY(!form.Engine().Running());
    const auto warnings = m_prompt->Warnings();
    if (message.isEmpty())
        QCOMPARE(m_prompt->Questions().size(), 1u);
    else
        QVERIFY(warnings == std::vector<std::string>{message.toStdString()});
}

void CPostArticleFormTest::ReplyToGroupIsPostedQuotedAndReadBack()
{
    if (!ServerThere())
        QSKIP("no news server on 127.0.0.1:119");
    CPostArticleForm form;
    const QString subject = Unique("lighthouse keepers");
    // Each CRLF-separated line is quoted with '>', and the subject gains "Re: ".
    form.ReplyToGroup(kHost, "First line.\r\nSecond line.\r\nThird line.", kGroup, subject);
    QCOMPARE(form.BodyEdit()->toPlainText(), QString(">First line.\n>Second line.\n>Third line."));
    QCOMPARE(form.SubjectEdit()->text(), "Re: " + subject);
    QCOMPARE(form.NewsgroupsEdit()->text(), QString(kGroup));

    QVERIFY(form.Post());
    // Join waits for the posting thread to finish before counting and reading back.
    form.Engine().Join();
    QCOMPARE(form.Engine().PostedItems(), 1u);
    CNewsReader reader;
    QVERIFY(reader.Connect());
    QCOMPARE(reader.BodyBySubject("Re: " + subject),
             QStringList({">First line.", ">Second line.", ">Third line."}));
    QVERIFY(m_prompt->Warnings().empty());
}

void CPostArticleFormTest::VanishedAttachmentFailsOnlyItsPost()
{
    if (!ServerThere())
        QSKIP("no news server on 127.0.0.1:119");
    CHeldHosts hosts;
    CPostArticleForm form(false, &hosts);
    const QString attachment = QString::fromStdString(*m_dir / "map.bin");
    CTempDir::WriteFile(attachment.toStdString(), "treasure");
    const QString first = Unique("with attachment");
    const QString second = Unique("after it");
    form.NewsgroupsEdit()->setText(kGroup);
    form.BodyEdit()->setPlainText("text");
    form.SubjectEdit()->setText(first);
    form.AddAttachment(attachment);
    QVERIFY(form.Post());
    // Cleared so the second post carries no attachment.
    form.OnClearAttachments();
    form.SubjectEdit()->setText(second);
    QVERIFY(form.Post());
    QCOMPARE(form.QueueCount(), 2u);
    // Deleted while the posting thread is still held, so only the first post finds its file
    // missing.
    QVERIFY(QFile::remove(attachment));
    hosts.released = true;
    form.Engine().Join();

    QCOMPARE(form.Engine().FailedItems(), 1u);
    QCOMPARE(form.Engine().PostedItems(), 1u);
    QVERIFY(m_prompt->Warnings() ==
            std::vector<std::string>{"CPostArticleForm::ThreadProc\nFailed to open the "
                                     "attached file " +
                                     attachment.toStdString()});
    // QTRY_COMPARE allows time for the queue label to update.
    QTRY_COMPARE(form.findChild<QLabel*>("queueCount")->text(), QString("Msgs in Post Queue: 0"));
    CNewsReader reader;
    QVERIFY(reader.Connect());
    QCOMPARE(reader.BodyBySubject(second), QStringList({"text"}));
    QVERIFY(reader.BodyBySubject(first).isEmpty());
}

void CPostArticleFormTest::ReplyToSenderHandsOnlyAMailtoAddressToTheDesktop_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("opened");
    // Only one plain mailto address reaches the opener, with the scheme lowercased and any query
    // dropped. Every other row must hand over nothing.
    QTest::newRow("plain") << "mailto:joe@example.org"
                           << "mailto:joe@example.org";
    QTest::newRow("upper case scheme") << "MAILTO:joe@example.org"
                                       << "mailto:joe@example.org";
    QTest::newRow("query dropped") << "mailto:joe@example.org?attach=/etc/passwd&subject=x"
                                   << "mailto:joe@example.org";
    QTest::newRow("no link") << ""
                             << "";
    QTest::newRow("file") << "file:///etc/passwd"
                          << "";
    QTest::newRow("mailto inside another scheme") << "javascript:alert(1)//mailto:a@b.c"
                                                  << "";
    QTest::newRow("web address") << "http://example.org/mailto:a@b.c"
                                 << "";
    QTest::newRow("option-like address") << "mailto:-oQueueDirectory=/tmp@x"
                                         << "";
    QTest::newRow("two addresses") << "mailto:a@b.c,d@e.f"
                                   << "";
}

void CPostArticleFormTest::ReplyToSenderHandsOnlyAMailtoAddressToTheDesktop()
{
    QFETCH(QString, link);
    QFETCH(QString, opened);
    CPostArticleForm form;
    QStringList handed;
    form.SetUrlOpener(
        [&](const QUrl& url)
        {
            handed << url.toString();
            return true;
        });
    QCOMPARE(form.ReplyToSender(link), !opened.isEmpty());
    QCOMPARE(handed, opened.isEmpty() ? QStringList() : QStringList{opened});
    // Each refusal gives exactly one warning; an accepted address gives none.
    QCOMPARE(m_prompt->Warnings().size(), opened.isEmpty() ? 1u : 0u);
}

void CPostArticleFormTest::AttachmentsAndAddressBook()
{
    CPostArticleForm form;
    form.AddAttachment("/data/a.bin");
    form.AddAttachment("/data/b.bin");
    form.AddAttachment("/data/c.bin");
    // Deleting the selected middle entry keeps the order of the others.
    form.AttachmentList()->item(1)->setSelected(true);
    form.OnDeleteAttachment();
    QCOMPARE(form.Attachments(), QStringList({"/data/a.bin", "/data/c.bin"}));
    form.OnClearAttachments();
    QVERIFY(form.Attachments().isEmpty());

    {
        // Scoped so the book is gone before Load reads back the saved list. Spaces around an
        // address are trimmed, the malformed address is refused with the one warning counted
        // below, and the third entry is removed.
        CAddressBookDialog book;
        QVERIFY(book.AddAddress("ann@example.org"));
        QVERIFY(book.AddAddress(" bob@example.org "));
        QVERIFY(book.AddAddress("cid@example.org"));
        QVERIFY(!book.AddAddress("not an address"));
        book.List()->item(2)->setSelected(true);
        book.RemoveSelected();
    }
    QCOMPARE(CAddressBookDialog::Load(), QStringList({"ann@example.org", "bob@example.org"}));
    QCOMPARE(m_prompt->Warnings().size(), 1u);

    // Choosing from the book adds to what the CC edit holds.
    form.CcEdit()->setText("zed@example.org");
    // OnCc runs the book modally. The zero-delay timer fires inside that dialog's event loop,
    // picks the second address and accepts. The choice is appended to the existing CC text after
    // ", ".
    QTimer::singleShot(0,
                       []
                       {
                           auto* book = qobject_cast<CAddressBookDialog*>(QApplication::activeModalWidget());
                           QVERIFY(book);
                           book->List()->item(1)->setSelected(true);
                           book->accept();
                       });
    form.OnCc();
    QCOMPARE(form.CcEdit()->text(), QString("zed@example.org, bob@example.org"));
}

void CPostArticleFormTest::NewsgroupsButtonAsksThePicker()
{
    CPostArticleForm form;
    form.NewsgroupsEdit()->setText("local.one");
    QString askedHost, askedText;
    // The picker gets the selected host and the current text, and its answer replaces the text.
    form.SetNewsgroupPicker(
        [&](const QString& host, const QString& current)
        {
            askedHost = host;
            askedText = current;
            return QString("local.one local.two");
        });
    form.findChild<QPushButton*>("newsgroupsButton")->click();
    QCOMPARE(askedHost, QString(kHost));
    QCOMPARE(askedText, QString("local.one"));
    QCOMPARE(form.NewsgroupsEdit()->text(), QString("local.one local.two"));
    // An empty answer counts as cancelled and leaves the text as it was.
    form.SetNewsgroupPicker([](const QString&, const QString&) { return QString(); }); // cancelled
    form.OnNewsgroups();
    QCOMPARE(form.NewsgroupsEdit()->text(), QString("local.one local.two"));
}

void CPostArticleFormTest::Screenshot()
{
    // Runs only when TW_SCREENSHOT_DIR names a directory; the image is saved there as
    // post-form.png.
    const QByteArray target = qgetenv("TW_SCREENSHOT_DIR");
    if (target.isEmpty())
        QSKIP("set TW_SCREENSHOT_DIR to write the screenshot");
    QVERIFY(RunCli({"server", "add", "news.example.org"}));
    CPostArticleForm form;
    form.resize(1000, 680);
    form.NewsgroupsEdit()->setText("local.test local.binaries");
    form.CcEdit()->setText("ann@example.org");
    form.SubjectEdit()->setText("Re: Harbour photographs from Saturday");
    form.BodyEdit()->setPlainText(">Does anyone have the pictures of the old pier?\n>\n>Thanks, Ann\n\n"
                                  "Here they are, taken just before sunset.\n\nRegards,\nBen");
    form.AddAttachment("/home/ben/Pictures/harbour at dusk.png");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.grab().save(QString::fromLocal8Bit(target) + "/post-form.png"));
}

QTEST_MAIN(CPostArticleFormTest)
#include "CPostArticleFormTest.moc"
