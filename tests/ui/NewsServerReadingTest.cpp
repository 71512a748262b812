// End to end against the real news server: headers synchronized into the list
// appear as they are stored, and selecting the newest asks for it to be shown.
// Skipped when no server listens on 127.0.0.1:119.
#include "core/CControlFlags.h"
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "core/IPrompt.h"
#include "db/CAfxDataAccessNNTP.h"
#include "nntp/CCatalogueHosts.h"
#include "nntp/CNNTPHeader.h"
#include "support/CRecordingDialog.h"
#include "support/CUiDataRoot.h"
#include "ui/CHeaderViewUG.h"

#include <QApplication>
#include <QDateTime>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <thread>

namespace
{
// The local server address, and the group that the article is posted to and headers are read from.
const char* const Server = "127.0.0.1";
const char* const Group = "local.test";

// Keeps every warning it is given and answers No to every question.
class CPromptRecorder : public IPrompt
{
public:
    void Warning(const std::string& text) override { warnings.push_back(text); }
    EAnswer Ask(const std::string&, const std::string&, EButtons) override { return EAnswer::No; }
    std::vector<std::string> warnings;
};

// Waits up to 5 seconds only when no line is already buffered, then compares the status code's
// prefix; "20" takes both the 200 and the 201 greeting.
bool Reply(QTcpSocket& socket, const char* code)
{
    if (!socket.canReadLine() && !socket.waitForReadyRead(5000))
        return false;
    return socket.readLine().startsWith(code);
}

// A raw NNTP post: greeting, POST answered by 340, headers, a blank line and the body ended by a
// lone dot line, answered by 240; false at the first unexpected reply.
bool Post(const QString& subject, const QString& body)
{
    QTcpSocket socket;
    socket.connectToHost(Server, 119);
    if (!socket.waitForConnected(3000) || !Reply(socket, "20"))
        return false;
    socket.write("POST\r\n");
    if (!Reply(socket, "340"))
        return false;
    const QString article = "From: Reader Test <reader@example.org>\r\nNewsgroups: " + QString(Group) +
                            "\r\nSubject: " + subject + "\r\n\r\n" + body + "\r\n.\r\n";
    socket.write(article.toUtf8());
    return Reply(socket, "240");
}
} // namespace

class NewsServerReadingTest : public QObject
{
    Q_OBJECT
private slots:
    void synchronizeSelectAndRead()
    {
        {
            // The probe lives in its own scope, so its connection is closed before the post opens
            // another one.
            QTcpSocket probe;
            probe.connectToHost(Server, 119);
            if (!probe.waitForConnected(1000))
                QSKIP("No news server on 127.0.0.1:119");
        }
        // The millisecond tag makes the subject differ on each run, so the newest row can be
        // recognised as this run's article.
        const QString tag = QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString subject = "Reading pane check " + tag;
        QVERIFY(Post(subject, "Body of the reading check " + tag + "."));

        CUiDataRoot root;
        CAfxDataAccessNNTP catalogue;
        catalogue.AddHost({Server, "", "", "Default", "", ""});
        CPromptRecorder prompt;
        CQueueSink queue;
        CScopedSeams seams(&queue, &prompt);
        CControlFlags flags;
        // Sync mode is published before any synchronization object is created.
        flags.m_bSyncMode = 1;
        flags.Publish();
        CHeaderViewUG headers(nullptr, prompt, root.Path());
        headers.resize(1000, 400);
        headers.show();
        QVERIFY(headers.ShowNewsgroup(Server, Group, 1));

        // Header synchronization on its worker, telling the list what it stores.
        QSignalSpy inserted(headers.Model(), &QAbstractItemModel::rowsInserted);
        CCatalogueHosts hosts(root.Path());
        CRecordingDialog dialog;
        CNNTPHeader sync(hosts, dialog, CEngineContext::Installed());
        sync.SetArticleListener(headers.Listener());
        int result = -1;
        // The worker runs the synchronization while QTRY keeps the main event loop turning, so the
        // list can take the rows as they are stored; -1 marks that no result has arrived yet.
        std::thread worker([&] { result = sync.GetHeaderThread(Server, Group, false); });
        QTRY_VERIFY_WITH_TIMEOUT(result != -1, 60000);
        worker.join();
        // The failure text is the dialog's first warning, else the prompt's, else empty.
        QVERIFY2(result == 0, (dialog.warnings.empty() ? (prompt.warnings.empty() ? "" : prompt.warnings[0])
                                                       : dialog.warnings[0])
                                  .c_str());
        QTRY_VERIFY(headers.Model()->rowCount() > 0);
        QVERIFY(inserted.count() > 0); // rows arrived as inserts, not by reading the list again

        // The newest article is ours: selecting it asks for it to be shown and marks it read.
        QCOMPARE(headers.Model()->index(0, 3).data().toString(), subject);
        QSignalSpy selected(&headers, &CHeaderViewUG::articleSelected);
        // Setting the current index on row 0, column 3 emits articleSelected once, with the server
        // as argument 0 and the row's article id as argument 2.
        headers.setCurrentIndex(headers.Model()->index(0, 3));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.at(0).at(0).toString(), QString(Server));
        QCOMPARE(selected.at(0).at(2).value<qint64>(), headers.Model()->ArticleIdAt(0));
        QVERIFY(headers.Model()->IsReadAt(0));
        QVERIFY2(prompt.warnings.empty(), prompt.warnings.empty() ? "" : prompt.warnings[0].c_str());
    }
};

int main(int argc, char** argv)
{
    // The attribute is set before QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    NewsServerReadingTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "NewsServerReadingTest.moc"
