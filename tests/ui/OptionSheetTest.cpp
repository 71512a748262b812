/*
 * Drives the User, Advanced and Schedule pages of the option sheet over a settings file made for
 * each test in a temporary directory and filled with first-run values. init creates the directory,
 * writes those values and routes prompts through scoped seams into a recording prompt; cleanup
 * removes the seams before the directory. Tests type into controls, click OK and read the settings
 * back through CEditReg. Out-of-range values raise a "Tarnwick: ..." message and keep the sheet
 * open on the field, while cancel and unshown pages leave the file as it was. The Schedule tests
 * check the timer signals and which controls the activate and compact checkboxes enable.
 */
#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"
#include "ui/CConfigAdvancedPage.h"
#include "ui/CConfigSchedulePage.h"
#include "ui/CConfigUserPage.h"
#include "ui/COptionSheet.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <memory>

// The option sheet over a settings file of its own, with the first-run values.
class OptionSheetTest : public QObject
{
    Q_OBJECT

private:
    // Owns the temporary current directory and its settings file; it is reset last in cleanup,
    // after the seams.
    std::unique_ptr<CTempDir> m_dir;
    CQueueSink m_sink;
    // Collects each message text; the seams below point at it.
    std::unique_ptr<CRecordingPrompt> m_prompt;
    // The seams hold pointers to the sink and the prompt; being declared after m_prompt, it is
    // destroyed before the prompt it points at.
    std::unique_ptr<CScopedSeams> m_seams;
    // Reads and writes the settings file that m_dir provides.
    CEditReg m_reg;

    // Spin boxes are selected and cleared with Delete, line edits with clear(), and both are then
    // typed into with the keyboard so the page sees real edits; a failed QVERIFY here ends only
    // this helper.
    static void SetText(COptionPage* page, int control, const QString& text)
    {
        QWidget* widget = page->Control(control);
        QVERIFY(widget);
        if (auto* spin = qobject_cast<QSpinBox*>(widget))
        {
            spin->selectAll();
            QTest::keyClick(spin, Qt::Key_Delete);
            QTest::keyClicks(spin, text);
            return;
        }
        auto* edit = qobject_cast<QLineEdit*>(widget);
        QVERIFY(edit);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    static void ClickOk(COptionSheet& sheet)
    {
        auto* box = sheet.findChild<QDialogButtonBox*>();
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    }
    // Null when the control is not a checkbox.
    static QCheckBox* Check(COptionPage* page, int control)
    {
        return qobject_cast<QCheckBox*>(page->Control(control));
    }

private slots:
    void init()
    {
        // MakeCurrent and OwnSettings give each test its own working directory and settings file.
        m_dir = std::make_unique<CTempDir>(CTempDir::MakeCurrent | CTempDir::OwnSettings);
        // The first-run values are written before any sheet reads them.
        CFirstRunSettings::EnsureAll();
        m_prompt = std::make_unique<CRecordingPrompt>();
        m_seams = std::make_unique<CScopedSeams>(&m_sink, m_prompt.get());
    }
    void cleanup()
    {
        m_seams.reset();
        m_dir.reset();
    }

    void roundTripWithRefusedValue()
    {
        {
            COptionSheet sheet;
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            COptionPage* user = sheet.Page(COptionSheet::UserPage);
            SetText(user, CConfigUserPage::IDC_NAME, "Jo Doe");
            SetText(user, CConfigUserPage::IDC_FROM, "jo@example.org");
            SetText(user, CConfigUserPage::IDC_SPLIT_SIZE, "750");
            sheet.Tabs()->setCurrentIndex(COptionSheet::AdvancedPage);
            COptionPage* advanced = sheet.Page(COptionSheet::AdvancedPage);
            SetText(advanced, CConfigAdvancedPage::IDC_CONNECT_TIMEOUT, "45");
            // 11 lies outside the 3 to 10 range of the retry count, so OK is refused.
            SetText(advanced, CConfigAdvancedPage::IDC_CONNECTION_RETRY, "11");
            ClickOk(sheet);
            // Refused: the range message, the sheet stays open, the field has the focus.
            QCOMPARE(m_prompt->Questions(),
                     std::vector<std::string>{"Tarnwick: Please enter an integer between 3 and 10."});
            QVERIFY(sheet.isVisible());
            QCOMPARE(sheet.focusWidget(), advanced->Control(CConfigAdvancedPage::IDC_CONNECTION_RETRY));
            // The valid user page is not written either while another page is refused.
            QCOMPARE(m_reg.ReadText(CEditReg::UserKey(), "Name"), std::string());

            // 5 lies within 3 to 10 and is taken.
            SetText(advanced, CConfigAdvancedPage::IDC_CONNECTION_RETRY, "5");
            ClickOk(sheet);
            QCOMPARE(sheet.result(), int(QDialog::Accepted));
        }
        // Read back after the sheet has been destroyed.
        QCOMPARE(m_reg.ReadText(CEditReg::UserKey(), "Name"), std::string("Jo Doe"));
        QCOMPARE(m_reg.ReadText(CEditReg::UserKey(), "FromEMailAddress"), std::string("jo@example.org"));
        QCOMPARE(m_reg.ReadNumber(CEditReg::UserKey(), "SplitSize"), 750u);
        QCOMPARE(m_reg.ReadNumber(CEditReg::AdvancedKey(), "ConnectTimeout"), 45u);
        QCOMPARE(m_reg.ReadNumber(CEditReg::AdvancedKey(), "ConnectionRetry"), 5u);

        // A second sheet shows what was stored.
        COptionSheet again;
        // The second sheet is never shown, yet its controls already hold the stored values.
        again.Tabs()->setCurrentIndex(COptionSheet::AdvancedPage);
        QCOMPARE(QString::fromStdString(
                     again.Page(COptionSheet::UserPage)->GetControlText(CConfigUserPage::IDC_NAME)),
                 QString("Jo Doe"));
        QCOMPARE(
            again.Page(COptionSheet::AdvancedPage)->GetControlText(CConfigAdvancedPage::IDC_CONNECTION_RETRY),
            std::string("5"));
    }

    void rangeChecks_data()
    {
        // Page 0 is User, 1 is Advanced and 2 is Schedule; the control numbers are the IDs named
        // in each row.
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString between = "Please enter an integer between %1 and %2.";
        // Split size takes 50 to 1000, so both 49 and 1001 give the "between" message, and an
        // empty field gives the plain integer message.
        QTest::newRow("split size low") << 0 << 1045 << "49" << between.arg(50).arg(1000);
        QTest::newRow("split size high") << 0 << 1045 << "1001" << between.arg(50).arg(1000);
        QTest::newRow("split size empty") << 0 << 1045 << ""
                                          << "Please enter an integer.";
        QTest::newRow("connect timeout low") << 1 << 1048 << "9" << between.arg(10).arg(60);
        QTest::newRow("receive timeout high") << 1 << 1080 << "61" << between.arg(10).arg(60);
        QTest::newRow("retry low") << 1 << 1006 << "2" << between.arg(3).arg(10);
        QTest::newRow("expiration low") << 1 << 1087 << "2" << between.arg(3).arg(365);
        // The interval lies on the Schedule page, where fields are editable only while the
        // schedule is active; rangeChecks writes that setting before opening the sheet.
        QTest::newRow("interval high") << 2 << 1133 << "61" << between.arg(1).arg(60);
        QTest::newRow("interval zero") << 2 << 1133 << "0" << between.arg(1).arg(60);
        QTest::newRow("connections zero") << 1 << 1168 << "0" << between.arg(1).arg(16);
        QTest::newRow("connections high") << 1 << 1168 << "17" << between.arg(1).arg(16);
        QTest::newRow("article size high") << 1 << 1169 << "4097" << between.arg(1).arg(4096);
    }

    // A settings file from before these values shows their defaults and stores the edit.
    void newerAdvancedValues()
    {
        m_reg.WriteNumber(CEditReg::AdvancedKey(), "ServerConnections", 4);
        {
            COptionSheet sheet;
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            sheet.Tabs()->setCurrentIndex(COptionSheet::AdvancedPage);
            COptionPage* advanced = sheet.Page(COptionSheet::AdvancedPage);
            // The sheet shows the stored 4 and 64 for the article size limit, and 512 lies within
            // the 1 to 4096 range, so no message follows.
            QCOMPARE(advanced->GetControlText(CConfigAdvancedPage::IDC_SERVER_CONNECTIONS), std::string("4"));
            QCOMPARE(advanced->GetControlText(CConfigAdvancedPage::IDC_MAX_ARTICLE_MEGABYTES),
                     std::string("64"));
            SetText(advanced, CConfigAdvancedPage::IDC_MAX_ARTICLE_MEGABYTES, "512");
            ClickOk(sheet);
            QCOMPARE(sheet.result(), int(QDialog::Accepted));
        }
        QVERIFY(m_prompt->Questions().empty());
        QCOMPARE(m_reg.ReadNumber(CEditReg::AdvancedKey(), "MaxArticleMegabytes"), 512u);
        QCOMPARE(m_reg.ReadNumber(CEditReg::AdvancedKey(), "ServerConnections"), 4u);
    }
    void rangeChecks()
    {
        QFETCH(int, page);
        QFETCH(int, control);
        QFETCH(QString, value);
        QFETCH(QString, message);
        m_reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", 1);
        COptionSheet sheet;
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.Tabs()->setCurrentIndex(page);
        SetText(sheet.Page(page), control, value);
        // Leaving the page is refused as OK is.
        sheet.Tabs()->setCurrentIndex(page == 0 ? 1 : 0);
        QCOMPARE(sheet.Tabs()->currentIndex(), page);
        QWidget* field = sheet.Page(page)->Control(control);
        QVERIFY(field->isVisible());
        QVERIFY(sheet.focusWidget() == field || field->isAncestorOf(sheet.focusWidget()));
        ClickOk(sheet);
        QVERIFY(sheet.isVisible());
        const std::string expected = "Tarnwick: " + message.toStdString();
        // Two identical messages: one from the refused tab switch and one from the refused OK.
        QCOMPARE(m_prompt->Questions(), (std::vector<std::string>{expected, expected}));
    }

    void unshownPagesAreNotWritten()
    {
        // A text where a number belongs: rewriting it would turn it into a number.
        m_reg.WriteText(CEditReg::AdvancedKey(), "ConnectTimeout", "45");
        COptionSheet sheet;
        sheet.show();
        sheet.Tabs()->setCurrentIndex(COptionSheet::SchedulePage);
        // Only the Schedule page is visited, so the Advanced page's text value for ConnectTimeout
        // must come back unchanged.
        QCheckBox* monday = Check(sheet.Page(COptionSheet::SchedulePage), 1060);
        QVERIFY(monday);
        monday->setChecked(false);
        ClickOk(sheet);
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(m_reg.ReadNumber(CEditReg::ScheduleKey(), "Mon"), 0u);
        QCOMPARE(m_reg.ReadText(CEditReg::AdvancedKey(), "ConnectTimeout"), std::string("45"));
    }

    void cancelWritesNothing()
    {
        COptionSheet sheet;
        sheet.show();
        SetText(sheet.Page(COptionSheet::UserPage), CConfigUserPage::IDC_NAME, "Changed");
        // reject() is called directly, with no button click.
        sheet.reject();
        QCOMPARE(m_reg.ReadText(CEditReg::UserKey(), "Name"), std::string());
    }

    void timerFollowsTheSchedule_data()
    {
        // A click flips the stored activate state; a create signal is expected only when the
        // result is on and the timer is stopped, a kill only when it is off and the timer is
        // running.
        QTest::addColumn<bool>("storedActive");
        QTest::addColumn<bool>("clickActivate");
        QTest::addColumn<bool>("timerRunning");
        QTest::addColumn<int>("creates");
        QTest::addColumn<int>("kills");
        QTest::newRow("switched off, running: killed") << true << true << true << 0 << 1;
        QTest::newRow("switched on, stopped: created") << false << true << false << 1 << 0;
        QTest::newRow("on, already running: left alone") << true << false << true << 0 << 0;
        QTest::newRow("off, not running: left alone") << false << false << false << 0 << 0;
    }
    void timerFollowsTheSchedule()
    {
        QFETCH(bool, storedActive);
        QFETCH(bool, clickActivate);
        QFETCH(bool, timerRunning);
        QFETCH(int, creates);
        QFETCH(int, kills);
        m_reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", storedActive ? 1 : 0);
        COptionSheet sheet;
        // The running state is given before show, so the sheet decides against it on OK.
        sheet.SetTimerRunning(timerRunning);
        QSignalSpy create(&sheet, &COptionSheet::CreateTimerRequested);
        QSignalSpy kill(&sheet, &COptionSheet::KillTimerRequested);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.Tabs()->setCurrentIndex(COptionSheet::SchedulePage);
        QCheckBox* activate =
            Check(sheet.Page(COptionSheet::SchedulePage), CConfigSchedulePage::IDC_ACTIVATE);
        QCOMPARE(activate->isChecked(), storedActive);
        if (clickActivate)
            QTest::mouseClick(activate, Qt::LeftButton, {}, QPoint(8, activate->height() / 2));
        ClickOk(sheet);
        QCOMPARE(create.count(), creates);
        QCOMPARE(kill.count(), kills);
    }

    void enablingRules()
    {
        // With the schedule and compaction both off, the day and time checks start disabled and
        // the interval starts read-only.
        m_reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", 0);
        m_reg.WriteNumber(CEditReg::AdvancedKey(), "CompactDatabase", 0);
        COptionSheet sheet;
        sheet.show();
        sheet.Tabs()->setCurrentIndex(COptionSheet::SchedulePage);
        COptionPage* schedule = sheet.Page(COptionSheet::SchedulePage);
        auto* interval = qobject_cast<QLineEdit*>(schedule->Control(CConfigSchedulePage::IDC_EVERY_MINUTE));
        QVERIFY(!Check(schedule, 1060)->isEnabled());
        QVERIFY(!Check(schedule, 1131)->isEnabled());
        QVERIFY(interval->isReadOnly());
        QTest::mouseClick(Check(schedule, CConfigSchedulePage::IDC_ACTIVATE), Qt::LeftButton, {},
                          QPoint(8, 8));
        QVERIFY(Check(schedule, 1060)->isEnabled());
        QVERIFY(Check(schedule, 1131)->isEnabled());
        QVERIFY(!interval->isReadOnly());
        // The time checks are labelled in 12-hour form: 23:00 shows as "11:00 PM" and noon as
        // "12:00 PM".
        QCOMPARE(Check(schedule, 1131)->text(), QString("11:00 PM"));
        QCOMPARE(Check(schedule, 1113)->text(), QString("10:00 AM"));
        QCOMPARE(Check(schedule, 1118)->text(), QString("12:00 PM"));

        sheet.Tabs()->setCurrentIndex(COptionSheet::AdvancedPage);
        COptionPage* advanced = sheet.Page(COptionSheet::AdvancedPage);
        QWidget* every = advanced->Control(CConfigAdvancedPage::IDC_COMPACT_EVERY);
        // The compaction interval is enabled only after the compact checkbox is clicked.
        QVERIFY(!every->isEnabled());
        QTest::mouseClick(Check(advanced, CConfigAdvancedPage::IDC_COMPACT_DATABASE), Qt::LeftButton, {},
                          QPoint(8, 8));
        QVERIFY(every->isEnabled());
    }
};

QTEST_MAIN(OptionSheetTest)
#include "OptionSheetTest.moc"
