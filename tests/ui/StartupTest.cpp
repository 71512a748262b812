// The start-up sequence: developer mode, one instance per user, the splash, the
// autoscan offer and the compaction decision, and the shutdown.
#include "core/CEditReg.h"
#include "ui/CCompactDatabaseDlg.h"
#include "ui/CInstanceRegistry.h"
#include "ui/CMailEngine.h"
#include "ui/CMainFrame.h"
#include "ui/CTarnwickApp.h"
#include "ui/support/CUiTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <thread>

// Each test gets a fresh CUiTestRoot in init, which supplies the modal-dialog driver, and the root
// is dropped in cleanup so no state carries over.
class StartupTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<CUiTestRoot> m_root;

    static std::string Advanced(const char* name)
    {
        // Reads through a new CEditReg each time, so it sees whatever the application wrote to the
        // Advanced key during the test.
        return CEditReg().ReadText(CEditReg::AdvancedKey(), name);
    }

private slots:
    void init() { m_root = std::make_unique<CUiTestRoot>(); }
    void cleanup() { m_root.reset(); }

    void DeveloperModeArgument_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("dev");
        // Only the exact lowercase "dev" counts, and only as the first argument that is not a
        // switch: "--reverse" is skipped, but "other" makes a later "dev" too late.
        QTest::newRow("dev") << QStringList{"dev"} << true;
        QTest::newRow("Dev is not") << QStringList{"Dev"} << false;
        QTest::newRow("switch then dev") << QStringList{"--reverse", "dev"} << true;
        QTest::newRow("second plain") << QStringList{"other", "dev"} << false;
        QTest::newRow("none") << QStringList{} << false;
    }

    void DeveloperModeArgument()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, dev);
        QCOMPARE(CTarnwickApp::FirstPlainArgumentIsDev(arguments), dev);
    }

    void InstancesCountLiveProcessesOnly()
    {
        CInstanceRegistry registry(QStringLiteral("Tarnwick"));
        // Register returns the number of live entries, this process's own included.
        QCOMPARE(registry.Register(), 1);
        // Another live process, as a second instance would register itself.
        QProcess other;
        other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(other.waitForStarted());
        QFile live(registry.Folder() + QLatin1Char('/') + QString::number(other.processId()));
        QVERIFY(live.open(QIODevice::WriteOnly));
        // An entry is a file named by the process ID that holds the process's start time, and it
        // is written here just as a real instance would write it.
        live.write(CInstanceRegistry::StartTime(other.processId()).toLatin1());
        live.close();
        QCOMPARE(registry.Count(), 2);
        // A process that died without unregistering, and a reused id, are not counted.
        QProcess gone;
        gone.start(QStringLiteral("true"), QStringList());
        QVERIFY(gone.waitForFinished());
        // QProcess reports ID 0 once the process has finished, so the test falls back to an
        // unlikely fixed ID.
        const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
        QFile dead(registry.Folder() + QLatin1Char('/') + QString::number(deadPid));
        QVERIFY(dead.open(QIODevice::WriteOnly));
        dead.write("12345");
        dead.close();
        QFile reused(registry.Folder() + QStringLiteral("/1"));
        QVERIFY(reused.open(QIODevice::WriteOnly));
        // ID 1 has a recorded start time of "0" that cannot match its real one, so it stands for
        // an ID reused by another process.
        reused.write("0");
        reused.close();
        QCOMPARE(registry.Count(), 2);
        // Count does more than skip such entries: it deletes the stale file.
        QVERIFY(!QFile::exists(registry.Folder() + QStringLiteral("/1")));
        other.kill();
        other.waitForFinished();
        // Once the sleeping process is killed, only this process's own entry is left.
        QCOMPARE(registry.Count(), 1);
        registry.Unregister();
        QCOMPARE(registry.Count(), 0);
    }

    // A start that registers while another process counts: the count must never
    // take the new entry for a dead process's and remove it.
    void RegistrationSurvivesACountBesideIt()
    {
        CInstanceRegistry registry(QStringLiteral("Tarnwick"));
        CInstanceRegistry other(QStringLiteral("Tarnwick"));
        std::atomic<bool> done{false};
        // Two registry objects with one name share one folder, so the thread's counts run over the
        // files that the main loop creates and removes.
        std::thread counting(
            [&]
            {
                while (!done)
                    other.Count();
            });
        int lost = 0;
        // Five hundred register/unregister rounds give the race many chances; lost counts the
        // rounds in which this process's file vanished before the check.
        for (int i = 0; i < 500; ++i)
        {
            registry.Register();
            if (!QFile::exists(registry.Folder() + QLatin1Char('/') +
                               QString::number(QCoreApplication::applicationPid())))
                ++lost;
            registry.Unregister();
        }
        done = true;
        counting.join();
        QCOMPARE(lost, 0);
    }

    // Two real programs of one user: the second start is refused while the first
    // runs; once the first has died without unregistering, a start goes ahead.
    void SecondProgramIsRefusedUntilTheFirstHasDied()
    {
        // Uses the built application binary and skips the test when it has not been built.
        const QString program = QStringLiteral(TW_BINARY_DIR "/app/tarnwick");
        if (!QFile::exists(program))
            QSKIP("tarnwick is not built");
        CInstanceRegistry registry(QStringLiteral("Tarnwick"));
        const auto start = [&](QProcess& process)
        {
            process.setProgram(program);
            process.start();
            return process.waitForStarted();
        };
        const auto stopped = [](QProcess& process)
        {
            process.kill(); // no clean exit: the registry keeps its file
            return process.waitForFinished(30000);
        };
        QProcess first;
        QVERIFY(start(first));
        // Allows up to two minutes for the first program to start and register itself.
        QVERIFY(WaitFor([&] { return registry.Count() == 1; }, 120000));

        QProcess second;
        QVERIFY(start(second));
        QByteArray said;
        const QByteArray refusal("Only one instance of Tarnwick Reader application can be loaded.");
        // Reads stderr in 50 ms slices and accumulates it, because the refusal may arrive in
        // pieces; on failure, everything read so far is shown.
        QVERIFY2(WaitFor(
                     [&]
                     {
                         second.waitForReadyRead(50);
                         said += second.readAllStandardError();
                         return said.contains(refusal);
                     },
                     120000),
                 said.constData());
        QVERIFY(stopped(second));
        QVERIFY(stopped(first));
        // The refused second program never registered, and the first one's file now names a dead
        // process, so Count prunes it and reports zero.
        QCOMPARE(registry.Count(), 0);

        QProcess third;
        QVERIFY(start(third));
        QVERIFY(WaitFor([&] { return registry.Count() == 1; }, 120000));
        // Gives any refusal up to 200 ms to appear on stderr before checking that none came.
        third.waitForReadyRead(200);
        QVERIFY(!third.readAllStandardError().contains(refusal));
        QVERIFY(stopped(third));
    }

    // A whole start without "dev": splash, main window maximised on the Read tab,
    // the autoscan offer declined, a requested compaction run; then a second start
    // is refused unless it is in developer mode.
    void StartOfferCompactionAndSecondInstance()
    {
        // An active schedule makes the start offer an autoscan, and CompactStartup "Y" asks for a
        // compaction at start.
        CUiTestRoot::SetNumber("Schedule", "ActivateSchedule", 1);
        CUiTestRoot::SetText("Advanced", "CompactStartup", "Y");
        CModalDriver& driver = m_root->Driver();
        // Queues the answer before the start, so the offer's message box is answered as soon as it
        // opens.
        driver.Answer(QMessageBox::No); // the autoscan offer
        QString compactStatus;
        driver.OnDialog(QStringLiteral("CCompactDatabaseDlg"),
                        [&](QWidget* widget)
                        {
                            auto* dialog = static_cast<CCompactDatabaseDlg*>(widget);
                            auto* ok = dialog->findChild<QPushButton*>();
                            // OK is enabled only when compaction has finished, so the test waits
                            // for that, then captures the final status and confirms.
                            QVERIFY(WaitFor([&] { return ok->isEnabled(); }, 30000));
                            compactStatus = dialog->Status();
                            ok->click();
                        });
        CTarnwickApp first;
        QVERIFY(first.InitInstance({}));
        QVERIFY(!first.IsDeveloperMode());
        CMainFrame* frame = first.MainFrame();
        QVERIFY(frame && frame->isVisible());
        QVERIFY(frame->windowState() & Qt::WindowMaximized);
        QCOMPARE(frame->Tabs()->currentIndex(), int(CMainFrame::ReadTab));
        QVERIFY(first.MailEngine()->IsRunning());
        QVERIFY(driver.Idle());
        QCOMPARE(driver.Texts().first(),
                 QStringLiteral("Scheduling autoscan is activated. Do you want to run it right now?"));
        // Declining the offer leaves the scheduler idle, while the main frame's timer still runs.
        QVERIFY(!frame->Scheduler().IsRunning());
        QVERIFY(frame->IsTimerRunning());
        QVERIFY2(compactStatus.endsWith(
                     QStringLiteral("file(s) successfully processed. Click on OK to continue.")),
                 qPrintable(compactStatus));
        // After a requested compaction the flag is set back to "N" and a last-compaction date is
        // recorded.
        QCOMPARE(Advanced("CompactStartup"), std::string("N"));
        QVERIFY(!Advanced("LastCompactDate").empty());

        // Turning the schedule off keeps the later starts from asking about autoscan, so the
        // queued answers meet only the refusal.
        CUiTestRoot::SetNumber("Schedule", "ActivateSchedule", 0);
        // Another running instance: a live process in the registry.
        QProcess other;
        other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        QVERIFY(other.waitForStarted());
        {
            CInstanceRegistry registry(QStringLiteral("Tarnwick"));
            QFile live(registry.Folder() + QLatin1Char('/') + QString::number(other.processId()));
            QVERIFY(live.open(QIODevice::WriteOnly));
            live.write(CInstanceRegistry::StartTime(other.processId()).toLatin1());
        }
        {
            CTarnwickApp second;
            // Ok is queued for the refusal box, whose text is then the last one the driver
            // recorded.
            driver.Answer(QMessageBox::Ok);
            QVERIFY(!second.InitInstance({}));
            QCOMPARE(driver.Texts().last(),
                     QStringLiteral("Only one instance of Tarnwick Reader application can be loaded."));
            second.ExitInstance(1);
        }
        {
            CTarnwickApp developer;
            // In developer mode the live entry is ignored and the start succeeds.
            QVERIFY(developer.InitInstance({QStringLiteral("dev")}));
            QVERIFY(developer.IsDeveloperMode());
            QVERIFY(developer.MainFrame()->isVisible());
            developer.MainFrame()->close();
            QCOMPARE(developer.ExitInstance(0), 0);
        }
        // The first instance shuts down only after the others: kill the helper process, close the
        // frame, then ExitInstance, which must also stop the mail engine.
        other.kill();
        other.waitForFinished();
        frame->close();
        QCOMPARE(first.ExitInstance(0), 0);
        QVERIFY(!first.MailEngine()->IsRunning());
    }

    void MailEngineStopsWithinItsWait()
    {
        CMailEngine engine;
        QVERIFY(engine.Start());
        std::atomic<bool> ran{false};
        engine.Queue([&] { ran = true; });
        QVERIFY(WaitFor([&] { return ran.load(); }));
        // Stop returns true when the worker finishes within the given milliseconds.
        QVERIFY(engine.Stop(2000));
        QVERIFY(!engine.IsRunning());
        // A worker busy past the wait is left behind, and the stop returns in time.
        CMailEngine busy;
        QVERIFY(busy.Start());
        busy.Queue([] { std::this_thread::sleep_for(std::chrono::milliseconds(800)); });
        // The short wait lets the worker pick up the 800 ms task before the stop begins.
        QTest::qWait(50);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!busy.Stop(100));
        // A stop that waited for the task would take about 800 ms; under 700 shows it gave up
        // after about 100 ms.
        QVERIFY(clock.elapsed() < 700);
    }
};

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
