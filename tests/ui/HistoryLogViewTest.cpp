/*
 * Tests CHistoryLogView and the CHistoryCtrl it owns. Text given to AppendText is held until Drain
 * or a queued call moves it into the control, where it is split at line feeds, stamped, and
 * trimmed to the newest 300 lines. Lines reads the control back row by row, and Texts strips and
 * checks each stamp so the cases can compare plain text. The cases also cover the Start, Stop and
 * Clear actions, HandleMessage taking the text out of messages, appends from another thread, and
 * the frame's fixed caption.
 */
#include "core/IMessageSink.h"
#include "core/Messages.h"
#include "ui/CFrameHistoryLog.h"
#include "ui/CHistoryLogView.h"

#include <QAction>
#include <QRegularExpression>
#include <QTest>
#include <thread>

// The activity log view: line splitting, stamps, the 300-line limit, the three
// commands, and lines from another thread.
class HistoryLogViewTest : public QObject
{
    Q_OBJECT

private:
    static QStringList Lines(const CHistoryLogView& view)
    {
        QStringList lines;
        for (int row = 0; row < view.History()->LineCount(); ++row)
            lines << view.History()->Line(row);
        return lines;
    }
    // The texts without their stamps; every stamp checked against the format.
    static QStringList Texts(const CHistoryLogView& view)
    {
        // Requires month/day/four-digit year, a 12-hour time, AM or PM and one space. "03/07/2006
        // 09:05:01 PM Connected" matches with a captured length of 23, which leaves "Connected".
        // The pattern is static, so it is built once for all calls.
        static const QRegularExpression stamp("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d [AP]M ");
        QStringList texts;
        for (QString line : Lines(view))
        {
            const QRegularExpressionMatch match = stamp.match(line);
            // The first unstamped line replaces the whole result with a single "bad stamp" entry,
            // so any comparison fails and prints that line.
            if (!match.hasMatch())
                return {"bad stamp: " + line};
            texts << line.mid(match.capturedLength());
        }
        return texts;
    }

private slots:
    // Only '\n' splits. Runs of feeds and leading or trailing feeds give no empty lines, "\r"
    // stays part of the text, and empty or feeds-only text adds nothing.
    void splitsAtLineFeeds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("two line feeds") << "a\n\nb" << QStringList{"a", "b"};
        QTest::newRow("leading and trailing") << "\nonly\n" << QStringList{"only"};
        QTest::newRow("carriage return stays") << "x\r\ny" << QStringList{"x\r", "y"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("line feeds only") << "\n\n\n" << QStringList{};
    }
    void splitsAtLineFeeds()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        CHistoryLogView view;
        view.AppendText(text.toStdString());
        view.Drain();
        QCOMPARE(Texts(view), lines);
        // The first 22 characters are the stamp without its trailing space. The two lines of one
        // appended text must carry the same stamp.
        if (lines.size() == 2)
            QCOMPARE(Lines(view)[0].left(22), Lines(view)[1].left(22));
    }

    void stampIsLocalTime()
    {
        // The control is used directly so the stamp can be given a fixed time instead of the
        // clock.
        CHistoryCtrl control;
        control.SetTimeStampFormat(CHistoryLogView::TimeStampFormat);
        std::tm evening{};
        evening.tm_year = 2006 - 1900;
        evening.tm_mon = 2;
        evening.tm_mday = 7;
        evening.tm_hour = 21;
        evening.tm_min = 5;
        evening.tm_sec = 1;
        // mktime reads the fields as local time, and -1 lets it decide daylight saving. tm_mon 2
        // is March, so 21:05:01 comes back as 09:05:01 PM in any zone.
        evening.tm_isdst = -1;
        control.AddLines({{std::mktime(&evening), "Connected"}});
        QCOMPARE(control.Line(0), QString("03/07/2006 09:05:01 PM Connected"));
    }

    void keepsTheNewest300()
    {
        CHistoryLogView view;
        for (int i = 1; i <= 301; ++i)
        {
            view.AppendText("line " + std::to_string(i));
            if (i % 7 == 0)
                view.Drain();
        }
        view.Drain();
        const QStringList texts = Texts(view);
        QCOMPARE(texts.size(), 300);
        QCOMPARE(texts.first(), QString("line 2"));
        QCOMPARE(texts.last(), QString("line 301"));
        // One text of many lines obeys the same limit.
        std::string block;
        // One text of 450 lines keeps only blocks 151 to 450 and pushes out every earlier "line"
        // entry.
        for (int i = 1; i <= 450; ++i)
            block += "block " + std::to_string(i) + "\n";
        view.AppendText(block);
        view.Drain();
        QCOMPARE(Texts(view).size(), 300);
        QCOMPARE(Texts(view).first(), QString("block 151"));
    }

    void startStopClear()
    {
        CHistoryLogView view;
        QVERIFY(view.IsLogging());
        QVERIFY(!view.StartAction()->isEnabled());
        QVERIFY(view.StopAction()->isEnabled());
        // Text appended before Stop is still shown by the later Drain, while text appended during
        // the stop never appears.
        view.AppendText("before");
        view.StopAction()->trigger();
        QVERIFY(!view.IsLogging());
        QVERIFY(view.StartAction()->isEnabled());
        QVERIFY(!view.StopAction()->isEnabled());
        view.AppendText("while stopped");
        view.Drain();
        QCOMPARE(Texts(view), QStringList{"before"});
        view.StartAction()->trigger();
        view.AppendText("after");
        view.Drain();
        QCOMPARE(Texts(view), (QStringList{"before", "after"}));

        // Clear empties the list whatever the flag, lines still waiting included.
        view.AppendText("waiting");
        view.StopAction()->trigger();
        view.ClearAction()->trigger();
        view.Drain();
        // Clear dropped the pending "waiting" text too, not just the shown rows. A second Clear on
        // an empty list stays enabled and harmless.
        QCOMPARE(view.History()->LineCount(), 0);
        QVERIFY(view.ClearAction()->isEnabled());
        view.ClearAction()->trigger();
        QCOMPARE(view.History()->LineCount(), 0);
        QVERIFY(view.ClearAction()->isEnabled());
    }

    void messagesFreeTheirText()
    {
        CHistoryLogView view;
        CWindowMessage log = CWindowMessage::WithText(EWindow::ActivityLog, Msg::UWM_LOG_APPEND, "one\ntwo");
        QVERIFY(view.HandleMessage(log));
        QVERIFY(!log.text);
        // After StopLogging the main-window log message is still handled and its text freed, but
        // it is never shown, so only "one" and "two" appear.
        view.StopLogging();
        CWindowMessage dropped = CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_LOG_MESSAGE, "three");
        QVERIFY(view.HandleMessage(dropped));
        QVERIFY(!dropped.text);
        CWindowMessage other = CWindowMessage::WithText(EWindow::ActivityLog, Msg::UWM_SHOW_PAGE, "page");
        // An unhandled message type returns false and leaves the text with its owner.
        QVERIFY(!view.HandleMessage(other));
        QVERIFY(other.text);
        // The queued call shows the lines without anybody draining by hand.
        QTRY_COMPARE(Texts(view), (QStringList{"one", "two"}));
    }

    void linesFromAWorker()
    {
        CHistoryLogView view;
        view.show();
        // Ten thousand appends from a second thread with no Drain. After join, the rows settle at
        // the cap in order, from 9700 to 9999.
        std::thread worker(
            [&view]
            {
                for (int i = 0; i < 10000; ++i)
                    view.AppendText("Article " + std::to_string(i) + " received");
            });
        worker.join();
        QTRY_COMPARE(view.History()->LineCount(), 300);
        QCOMPARE(Texts(view).last(), QString("Article 9999 received"));
        QCOMPARE(Texts(view).first(), QString("Article 9700 received"));
    }

    void frameCaption()
    {
        CFrameHistoryLog frame;
        QCOMPARE(frame.windowTitle(), QString("Activity Log"));
        // Setting another title has no effect; the frame keeps "Activity Log".
        frame.setWindowTitle("news.online.mdb:2");
        QCOMPARE(frame.windowTitle(), QString("Activity Log"));
    }
};

QTEST_MAIN(HistoryLogViewTest)
#include "HistoryLogViewTest.moc"
