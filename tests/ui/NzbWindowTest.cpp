// The NZB commands through the window against the real news server: File ->
// "Import NZB..." with the file picked in the dialog, Export from the header
// list's selected rows, and the exported file dropped on the window. The files
// land in the download folder byte for byte; the status bar shows the progress
// and the end. Skipped when no news server listens on 127.0.0.1:119.
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "download/CNzbReader.h"
#include "nntp/CCatalogueHosts.h"
#include "nntp/CNNTPHeader.h"
#include "support/CRecordingDialog.h"
#include "support/CUiTestSupport.h"
#include "ui/CFrameView.h"
#include "ui/CHeaderViewUG.h"
#include "ui/CMainFrame.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QProgressBar>
#include <QStatusBar>
#include <QUrl>

#include <thread>

namespace
{
const char* const Server = "127.0.0.1";

QString Ending(const CMainFrame& frame, const QString& start)
{
    const QString text = const_cast<CMainFrame&>(frame).statusBar()->currentMessage();
    return text.startsWith(start) && !text.endsWith(QStringLiteral("...")) ? text : QString();
}
} // namespace

class NzbWindowTest : public QObject
{
    Q_OBJECT

    // Every data file of the posted set in the folder, byte for byte.
    static bool SameFiles(const QString& originals, const std::string& folder, QString& why)
    {
        const QStringList names = QDir(originals).entryList(QDir::Files);
        for (const QString& name : names)
        {
            const std::string got = JoinPath(folder, name.toStdString());
            if (!FileExists(got) ||
                CTempDir::ReadFile(got) != CTempDir::ReadFile((originals + "/" + name).toStdString()))
            {
                why = name + QStringLiteral(" is not in ") + QString::fromStdString(folder) +
                      QStringLiteral(" as posted");
                return false;
            }
        }
        return !names.isEmpty();
    }

private slots:
    void importExportAndDrop()
    {
        QString why;
        if (!CTestNewsServer::Available(why))
            QSKIP(qPrintable(why));
        CUiTestRoot root;
        CTestNewsServer news(QStringLiteral("nzbwin"));
        QVERIFY(news.Made());
        CTempDir set;
        const int posted = QProcess::execute(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(TW_SOURCE_DIR "/tests/e2e/post_nzb_set.py"), QString::fromLatin1(Server),
             QStringLiteral("119"), news.Group(), QString::fromStdString(set.Path()),
             QStringLiteral("--files"), QStringLiteral("1"), QStringLiteral("--size"),
             QStringLiteral("250000"), QStringLiteral("--part"), QStringLiteral("100000")});
        QCOMPARE(posted, 0);
        QVERIFY(news.WaitForCount(3));
        CAfxDataAccessNNTP catalogue;
        catalogue.AddHost({Server, "", "", "Default", "", ""});
        // Subscribed under a category, so the server tree shows the newsgroup the header list shows.
        int serverId = 0;
        catalogue.GetHostID(Server, serverId);
        catalogue.Execute("INSERT INTO news (ServerID, News_Group) VALUES (?, ?)",
                          {serverId, news.Group().toStdString()});
        CCategoryOptions binaries;
        binaries.name = "Binaries";
        catalogue.AddCategory(Server, binaries);
        catalogue.Subscribe("Binaries", Server, news.Group().toStdString());
        const QString originals = QString::fromStdString(set / "originals");

        CMainFrame frame;
        frame.resize(1400, 900);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        auto* progress = frame.findChild<QProgressBar*>(QStringLiteral("statusProgress"));
        QVERIFY(progress);
        QList<int> shown;
        connect(progress, &QProgressBar::valueChanged, this, [&shown](int value) { shown << value; });

        // File -> "Import NZB...", the file picked in the dialog.
        auto* import = frame.findChild<QAction*>(QStringLiteral("menuImportNzb"));
        QVERIFY(import);
        root.Driver().ChooseFile(QString::fromStdString(set / "set.nzb"));
        import->trigger();
        QVERIFY(WaitFor([&] { return !Ending(frame, QStringLiteral("NZB set: ")).isEmpty(); }, 60000));
        QCOMPARE(Ending(frame, QStringLiteral("NZB set: ")),
                 QStringLiteral("NZB set: done, 1 file complete"));
        QVERIFY2(SameFiles(originals, JoinPath({root.Path(), "nzb", "set"}), why), qPrintable(why));
        // The bar ends full with the count of segments (its last update may come after the end line).
        QTRY_VERIFY(!shown.isEmpty() && shown.last() == 100);
        QVERIFY2(progress->toolTip().startsWith(QStringLiteral("NZB: 3 of 3 segments")),
                 qPrintable(progress->toolTip()));

        // The header rows of the newsgroup, as a synchronization stores them.
        CCatalogueHosts hosts(root.Path());
        CRecordingDialog dialog;
        CNNTPHeader sync(hosts, dialog, CEngineContext::Installed());
        int synced = -1;
        std::thread worker([&] { synced = sync.GetHeaderThread(Server, news.Group().toStdString(), false); });
        QVERIFY(WaitFor([&] { return synced != -1; }, 60000));
        worker.join();
        QCOMPARE(synced, 0);
        auto* headers = qobject_cast<CHeaderViewUG*>(frame.FrameView()->HeaderList());
        QVERIFY(headers);
        QVERIFY(headers->ShowNewsgroup(QString::fromLatin1(Server), news.Group(), 1));
        QTRY_COMPARE(headers->Model()->rowCount(), 3);

        // Export of the selected rows, named in the save dialog.
        headers->selectAll();
        std::unique_ptr<QMenu> menu = headers->CreateContextMenu();
        QAction* exportAction = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("Export Selected Articles as NZB..."))
                exportAction = action;
        QVERIFY(exportAction);
        const QString exported = QString::fromStdString(set / "exported.nzb");
        root.Driver().ChooseFile(exported);
        exportAction->trigger();
        QVERIFY(WaitFor([&] { return !Ending(frame, QStringLiteral("NZB export: ")).isEmpty(); }, 60000));
        QCOMPARE(Ending(frame, QStringLiteral("NZB export: ")),
                 QStringLiteral("NZB export: 1 file written to ") + exported);
        const CNzbDocument document = CNzbReader::ReadFile(exported.toStdString());
        QCOMPARE(document.files.size(), size_t{1});
        QCOMPARE(document.files[0].segments.size(), size_t{3});
        // Each segment's size is its article's: more than the yEnc body the poster listed.
        const CNzbDocument listed = CNzbReader::ReadFile(set / "set.nzb");
        for (size_t i = 0; i < 3; ++i)
            QVERIFY(document.files[0].segments[i].bytes > listed.files[0].segments[i].bytes);

        // The exported file dropped on the window imports the same files again.
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(exported)});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&frame, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&frame, &drop);
        QVERIFY(WaitFor([&] { return !Ending(frame, QStringLiteral("NZB exported: ")).isEmpty(); }, 60000));
        QCOMPARE(Ending(frame, QStringLiteral("NZB exported: ")),
                 QStringLiteral("NZB exported: done, 1 file complete"));
        QVERIFY2(SameFiles(originals, JoinPath({root.Path(), "nzb", "exported"}), why), qPrintable(why));
        Shoot(&frame, QStringLiteral("main-window-nzb"));
        QVERIFY2(root.Driver().Idle(), "a dialog was not shown");
        QVERIFY2(root.Driver().Texts().isEmpty(), qPrintable(root.Driver().Texts().join('\n')));
    }
};

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Qt's own file dialog, which the test can fill in, whatever the desktop offers.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QApplication app(argc, argv);
    NzbWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "NzbWindowTest.moc"
