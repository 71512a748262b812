/*
 * Tests of the settings store, a text file in registry-export form read and written through
 * CEditReg, and of the option pages built on it. They cover how each kind of value parses, that
 * broken lines are skipped yet kept, and that writes from several threads all land. They also
 * check how pages load controls and save only bound values, and the first-run defaults. The last
 * tests check how changes to the file, made by this process or by another, are seen and announced
 * per section.
 */
#include "core/CArchiveAdvancedConfig.h"
#include "core/CArchiveSchedule.h"
#include "core/CArchiveUserConfig.h"
#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CSettingsFile.h"
#include "core/IOptionPage.h"
#include "support/CTempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
const std::string kAdvanced = "Software\\Kelvane\\Tarnwick2.0\\Advanced";

// Returns the message of a CCustomException thrown by read, or "no failure" so a missing throw
// shows up in the compared text.
std::string ReadFailure(const std::function<void()>& read)
{
    try
    {
        read();
    }
    catch (const CCustomException& e)
    {
        return e.Message();
    }
    return "no failure";
}

// A page whose controls are a map; check boxes are the numbers listed as such.
class CFakePage : public IOptionPage
{
public:
    // Only controls listed here count as check boxes; all others are text controls.
    std::set<int> checks;
    std::map<int, std::string> texts;
    std::map<int, bool> checked;
    bool IsCheckControl(int control) const override { return checks.count(control) != 0; }
    std::string GetControlText(int control) const override
    {
        auto it = texts.find(control);
        // An unset control reads as empty text, and an unset check reads as unchecked.
        return it == texts.end() ? "" : it->second;
    }
    void SetControlText(int control, const std::string& text) override { texts[control] = text; }
    bool GetCheck(int control) const override
    {
        auto it = checked.find(control);
        return it != checked.end() && it->second;
    }
    void SetCheck(int control, bool value) override { checked[control] = value; }
};
} // namespace

TEST(EditReg, ReadNumberKindsAndTheThreeCharacterRule)
{
    CTempDir dir(CTempDir::OwnSettings);
    CEditReg reg;
    // Each case writes one value line under an upper-case "SOFTWARE" section and reads V; both
    // lookups ignore case, since that section and the name "v" are found.
    struct Case
    {
        const char* line;
        bool ok;
        uint32_t value;
    } cases[] = {
        {"\"V\"=dword:0000001e", true, 30},
        {"\"V\"=\"30\"", true, 30},
        {"\"V\"=\"999\"", true, 999},
        {"\"V\"=\"3000\"", false, 0},
        {"\"V\"=dword:zz", false, 0},
        {"\"V\"=hex:01,02", false, 0},
        {"\"V\"", false, 0},
        {"\"v\"=dword:ffffffff", true, 0xffffffffu},
    };
    for (const Case& c : cases)
    {
        CTempDir::WriteFile(
            CSettingsFile::Path(),
            "Windows Registry Editor Version 5.00\n\n[SOFTWARE\\Kelvane\\Tarnwick2.0\\Advanced]\n" +
                std::string(c.line) + "\n");
        // Numbers are read from a dword in hex or from quoted decimal text of at most three
        // characters, so "999" gives 999 while "3000" fails. Bad hex digits, hex: values and a
        // line without '=' fail, and ffffffff reads back in full.
        if (c.ok)
            EXPECT_EQ(reg.ReadNumber(kAdvanced, "V"), c.value) << c.line;
        else
            EXPECT_EQ(ReadFailure([&] { reg.ReadNumber(kAdvanced, "V"); }),
                      "Failed to read registry entry " + kAdvanced)
                << c.line;
    }
}

TEST(EditReg, TextRoundTripAndKindMismatch)
{
    CTempDir dir(CTempDir::OwnSettings);
    CEditReg reg;
    // A quote, a backslash and a newline must all survive escaping in the file.
    const std::string tricky = "Quote \" back\\slash\nline two";
    EXPECT_TRUE(reg.WriteText(CEditReg::UserKey(), "Name", tricky));
    EXPECT_EQ(reg.ReadText(CEditReg::UserKey(), "Name"), tricky);
    EXPECT_TRUE(reg.WriteNumber(CEditReg::UserKey(), "SplitSize", 500));
    // A number read as text is a kind mismatch and fails like a missing value.
    EXPECT_EQ(ReadFailure([&] { reg.ReadText(CEditReg::UserKey(), "SplitSize"); }),
              "Failed to read registry entry " + CEditReg::UserKey());
    EXPECT_EQ(ReadFailure([&] { reg.ReadText(CEditReg::UserKey(), "Missing"); }),
              "Failed to read registry entry " + CEditReg::UserKey());
    // No defaults have been written yet, so the Schedule value does not exist.
    EXPECT_EQ(ReadFailure([&] { reg.ReadNumber(CEditReg::ScheduleKey(), "EveryMinute"); }),
              "Failed to read registry entry " + CEditReg::ScheduleKey());
}

TEST(EditReg, GarbageKeepsEveryOtherValueAndSurvivesWrites)
{
    CTempDir dir(CTempDir::OwnSettings);
    // One broken dword, one garbage line and one unterminated text sit among good values; the last
    // line has no line end and still reads.
    CTempDir::WriteFile(CSettingsFile::Path(), "Windows Registry Editor Version 5.00\n"
                                               "[Software\\Kelvane\\Tarnwick2.0\\Advanced]\n"
                                               "\"ConnectTimeout\"=dword:0000002d\n"
                                               "\"ReceiveTimeout\"=dword:00\x01\xff\n"
                                               "%%% garbage line\n"
                                               "\"ExpirationDays\"=\"unterminated\n"
                                               "\"ConnectionRetry\"=dword:00000004");
    CEditReg reg;
    EXPECT_EQ(reg.ReadNumber(kAdvanced, "ConnectTimeout"), 45u);
    EXPECT_EQ(reg.ReadNumber(kAdvanced, "ConnectionRetry"), 4u);
    // Broken values fail on their own without hiding their neighbours.
    EXPECT_ANY_THROW(reg.ReadNumber(kAdvanced, "ReceiveTimeout"));
    EXPECT_ANY_THROW(reg.ReadText(kAdvanced, "ExpirationDays"));
    EXPECT_TRUE(reg.WriteNumber(kAdvanced, "CompactDatabase", 1));
    // Writing a broken value's name replaces it with a good one.
    EXPECT_TRUE(reg.WriteNumber(kAdvanced, "ReceiveTimeout", 20));
    EXPECT_EQ(reg.ReadNumber(kAdvanced, "ConnectTimeout"), 45u);
    EXPECT_EQ(reg.ReadNumber(kAdvanced, "ReceiveTimeout"), 20u);
    EXPECT_EQ(reg.ReadNumber(kAdvanced, "CompactDatabase"), 1u);
    const std::string text = CTempDir::ReadFile(CSettingsFile::Path());
    // Lines that could not be parsed are written back as they were.
    EXPECT_NE(text.find("%%% garbage line"), std::string::npos);
    EXPECT_NE(text.find("\"ExpirationDays\"=\"unterminated"), std::string::npos);
}

TEST(EditReg, WritingCreatesTheKeyAndTruncatedFileStillReads)
{
    CTempDir dir(CTempDir::OwnSettings);
    CEditReg reg;
    EXPECT_TRUE(reg.WriteNumber(CEditReg::SectionKey("Brand\\New"), "X", 7));
    EXPECT_EQ(reg.ReadNumber(CEditReg::SectionKey("Brand\\New"), "X"), 7u);
    std::string text = CTempDir::ReadFile(CSettingsFile::Path());
    // Cutting the end off the file leaves X unreadable; the next write makes it readable again.
    CTempDir::WriteFile(CSettingsFile::Path(), text.substr(0, text.size() - 4));
    EXPECT_ANY_THROW(reg.ReadNumber(CEditReg::SectionKey("Brand\\New"), "X"));
    EXPECT_TRUE(reg.WriteNumber(CEditReg::SectionKey("Brand\\New"), "X", 8));
    EXPECT_EQ(reg.ReadNumber(CEditReg::SectionKey("Brand\\New"), "X"), 8u);
}

TEST(EditReg, ConcurrentWritersLoseNothing)
{
    CTempDir dir(CTempDir::OwnSettings);
    CEditReg reg;
    std::vector<std::thread> threads;
    // Four threads each write 25 distinct names into one section, and all 100 must read back, so
    // no write may undo another's.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &reg]
            {
                for (int i = 0; i < 25; ++i)
                    reg.WriteNumber(CEditReg::WorkSpaceKey(),
                                    "T" + std::to_string(t) + "_" + std::to_string(i),
                                    static_cast<uint32_t>(i));
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i)
            EXPECT_EQ(
                reg.ReadNumber(CEditReg::WorkSpaceKey(), "T" + std::to_string(t) + "_" + std::to_string(i)),
                static_cast<uint32_t>(i));
}

TEST(EditReg, PaneSize)
{
    CTempDir dir(CTempDir::OwnSettings);
    CEditReg reg;
    reg.WriteNumber(CEditReg::WorkSpaceKey(), "CTopPaneX", 640);
    reg.WriteNumber(CEditReg::WorkSpaceKey(), "CTopPaneY", 200);
    // A pane size is the pair of numbers stored under the name plus "X" and plus "Y".
    EXPECT_EQ(reg.ReadPaneSize("CTopPane"), std::make_pair(640, 200));
    // A pane with no stored size raises.
    EXPECT_ANY_THROW(reg.ReadPaneSize("CRightPane"));
}

TEST(ArchiveConfig, LoadShowsValuesOnThePageAndSaveWritesBoundOnly)
{
    CTempDir dir(CTempDir::OwnSettings);
    // EnsureAll writes the defaults, so every value the page binds exists before Load.
    CFirstRunSettings::EnsureAll();
    CEditReg reg;
    reg.WriteText(CEditReg::UserKey(), "Name", "Ann");
    reg.WriteText(CEditReg::UserKey(), "LastViewDir", "/pictures");

    CArchiveUserConfig user;
    CFakePage page;
    user.Load(&page);
    EXPECT_TRUE(user.IsLoaded());
    // Controls 1043 and 1045 show Name and SplitSize; 500 comes from the defaults written by
    // EnsureAll.
    EXPECT_EQ(page.texts[1043], "Ann");
    EXPECT_EQ(page.texts[1045], "500");
    // count is checked before any [0] access could add the entry.
    EXPECT_EQ(page.texts.count(0), 0u); // LastViewDir has no control

    page.texts[1043] = "Bob";
    page.texts[1045] = "abc"; // non-numeric text gives 0
    // CollectControls reads every bound control back into its entry.
    user.CollectControls(page);
    EXPECT_EQ(user.Entry("SplitSize").number, 0);
    user.Save();
    EXPECT_EQ(reg.ReadText(CEditReg::UserKey(), "Name"), "Bob");
    // Save writes the collected 0 as it stands.
    EXPECT_EQ(reg.ReadNumber(CEditReg::UserKey(), "SplitSize"), 0u);
    // An unbound value keeps what was stored.
    EXPECT_EQ(reg.ReadText(CEditReg::UserKey(), "LastViewDir"), "/pictures");
}

TEST(ArchiveConfig, CheckControlsAndTheScheduleExtras)
{
    CTempDir dir(CTempDir::OwnSettings);
    CFirstRunSettings::EnsureAll();
    CEditReg reg;
    reg.WriteNumber(CEditReg::ScheduleKey(), "ActivateSchedule", 1);
    reg.WriteNumber(CEditReg::ScheduleKey(), "Tue", 0);

    CArchiveSchedule schedule;
    // The schedule is not loaded yet, so it reads as inactive although 1 is stored.
    EXPECT_FALSE(schedule.IsScheduleActive());
    CFakePage page;
    for (int control : CArchiveSchedule::DayControls)
        page.checks.insert(control);
    // 1104 is the check box that carries ActivateSchedule, as clearing it below stores 0.
    page.checks.insert(1104);
    schedule.Load(&page);
    EXPECT_TRUE(schedule.IsScheduleActive());
    EXPECT_TRUE(page.checked[1060]);
    EXPECT_FALSE(page.checked[1065]);
    // Extra holds 33 entries: 1 + 7 days + 24 hours + 1.
    EXPECT_EQ(schedule.Extra().size(), 1u + 7u + 24u + 1u);
    EXPECT_EQ(schedule.Extra().at("23").number, 1);

    page.checked[1104] = false;
    schedule.CollectControls(page);
    schedule.Save();
    // Clearing the check box and saving stores 0.
    EXPECT_EQ(reg.ReadNumber(CEditReg::ScheduleKey(), "ActivateSchedule"), 0u);
}

TEST(ArchiveConfig, AdvancedBindingsAndFailedLoad)
{
    CTempDir dir(CTempDir::OwnSettings);
    CArchiveAdvancedConfig advanced;
    // A control of 0 means the value is bound to no control.
    EXPECT_EQ(advanced.Entry("ConnectTimeout").control, 1048);
    EXPECT_EQ(advanced.Entry("CompactDatabaseFrequency").control, 1167);
    EXPECT_EQ(advanced.Entry("GroupDisplay").control, 0);
    // Without EnsureAll the section has no values, so Load raises with the section key and the
    // config stays unloaded.
    EXPECT_EQ(ReadFailure([&] { advanced.Load(nullptr); }), "Failed to read registry entry " + kAdvanced);
    EXPECT_FALSE(advanced.IsLoaded());
}

TEST(FirstRunSettings, WritesMissingValuesWithinRangeAndKeepsExisting)
{
    CTempDir dir(CTempDir::OwnSettings);
    CEditReg reg;
    reg.WriteNumber(kAdvanced, "ConnectTimeout", 45);
    // EnsureAll returns how many values it wrote: more than 50 into an empty file, none on a
    // second call.
    EXPECT_GT(CFirstRunSettings::EnsureAll(), 50);
    EXPECT_EQ(CFirstRunSettings::EnsureAll(), 0);
    // A value written beforehand is kept, not replaced by the default.
    EXPECT_EQ(reg.ReadNumber(kAdvanced, "ConnectTimeout"), 45u);
    // Each default must lie in its dialog's range; ActivateSchedule and CompactDatabase must be 0.
    struct Range
    {
        const char* section;
        const char* name;
        uint32_t low, high;
    } ranges[] = {{"Advanced", "ReceiveTimeout", 10, 60}, {"Advanced", "ConnectionRetry", 3, 10},
                  {"Advanced", "ExpirationDays", 3, 365}, {"Advanced", "CompactDatabaseFrequency", 1, 365},
                  {"Schedule", "EveryMinute", 1, 60},     {"User", "SplitSize", 50, 1000},
                  {"Schedule", "ActivateSchedule", 0, 0}, {"Advanced", "CompactDatabase", 0, 0}};
    for (const Range& r : ranges)
    {
        uint32_t value = reg.ReadNumber(CEditReg::SectionKey(r.section), r.name);
        EXPECT_GE(value, r.low) << r.name;
        EXPECT_LE(value, r.high) << r.name;
    }
    EXPECT_EQ(reg.ReadText(CEditReg::WorkSpaceKey(), "DownloadMode"), "B");
    EXPECT_EQ(reg.ReadText(CEditReg::UserKey(), "LastViewDir"), "");
    // Pane sizes get defaults too, and the width must be positive.
    EXPECT_GT(reg.ReadPaneSize("CViewArticle").first, 0);
}

TEST(SettingsFile, ReadsFollowChangesMadeBehindTheCache)
{
    CTempDir dir(CTempDir::OwnSettings);
    CEditReg reg;
    reg.WriteNumber(kAdvanced, "ConnectTimeout", 30);
    // This read comes first, so the reads below must see a file changed after the store has read
    // it.
    EXPECT_EQ(reg.ReadNumber(kAdvanced, "ConnectTimeout"), 30u);
    // An editor that rewrites the file in place, and one that replaces it.
    CTempDir::WriteFile(CSettingsFile::Path(), "Windows Registry Editor Version 5.00\n\n[" + kAdvanced +
                                                   "]\n\"ConnectTimeout\"=dword:0000002d\n\"Extra\"=\"x\"\n");
    // The in-place rewrite is seen: 0x2d = 45.
    EXPECT_EQ(reg.ReadNumber(kAdvanced, "ConnectTimeout"), 45u);
    const std::string replacement = CSettingsFile::Path() + ".new";
    CTempDir::WriteFile(replacement, "Windows Registry Editor Version 5.00\n\n[" + kAdvanced +
                                         "]\n\"ConnectTimeout\"=dword:0000002e\n");
    // A rename puts a new file at the path, and its 0x2e = 46 must be read.
    ASSERT_EQ(std::rename(replacement.c_str(), CSettingsFile::Path().c_str()), 0);
    EXPECT_EQ(reg.ReadNumber(kAdvanced, "ConnectTimeout"), 46u);
    std::remove(CSettingsFile::Path().c_str());
    // With the file gone, Read gives nullopt rather than raising.
    EXPECT_EQ(CSettingsFile::Read(kAdvanced, "ConnectTimeout"), std::nullopt);
}

TEST(SettingsFile, ASectionIsSavedInOneWriteWithOneNotification)
{
    CTempDir dir(CTempDir::OwnSettings);
    CFirstRunSettings::EnsureAll();
    std::vector<std::string> notified;
    // Subscribe returns an id for Unsubscribe, and each callback receives the key of the section
    // written.
    const int id = CSettingsFile::Subscribe([&](const std::string& key) { notified.push_back(key); });

    CArchiveUserConfig user;
    CFakePage page;
    user.Load(&page);
    page.texts[1043] = "Bob";
    page.texts[1049] = "Example Ltd";
    page.texts[1045] = "700";
    user.CollectControls(page);
    // Three changed controls are saved in one write, with one notification naming the User key.
    user.Save();
    EXPECT_EQ(notified, std::vector<std::string>{CEditReg::UserKey()});
    EXPECT_EQ(CEditReg().ReadText(CEditReg::UserKey(), "Organization"), "Example Ltd");
    EXPECT_EQ(CEditReg().ReadNumber(CEditReg::UserKey(), "SplitSize"), 700u);

    user.Save(); // nothing changed: no write, no notification
    // A direct write notifies too, with its own section key.
    CEditReg().WriteNumber(CEditReg::ScheduleKey(), "EveryMinute", 7);
    EXPECT_EQ(notified, (std::vector<std::string>{CEditReg::UserKey(), CEditReg::ScheduleKey()}));
    CSettingsFile::Unsubscribe(id);
    // After Unsubscribe no more calls arrive.
    CEditReg().WriteNumber(CEditReg::ScheduleKey(), "EveryMinute", 8);
    EXPECT_EQ(notified.size(), 2u);
}

// Another process (tarnwick-cli config set beside a running desktop) changes the
// file: CheckForChanges names each section it changed, once, and none of ours.
TEST(SettingsFile, ChangesOfAnotherProcessAreNotifiedBySection)
{
    CTempDir dir(CTempDir::OwnSettings);
    CFirstRunSettings::EnsureAll();
    std::vector<std::string> notified;
    const int id = CSettingsFile::Subscribe([&](const std::string& key) { notified.push_back(key); });
    // Nothing has changed since the file was last seen, so the list starts empty.
    EXPECT_TRUE(CSettingsFile::CheckForChanges().empty());

    CEditReg().WriteNumber(CEditReg::AdvancedKey(), "ConnectTimeout", 44); // our own: notified at once
    ASSERT_EQ(notified.size(), 1u);
    // Changes this process made itself are not reported again.
    EXPECT_TRUE(CSettingsFile::CheckForChanges().empty());

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child writes three values in two sections and leaves with _exit, so none of the test
        // framework's exit handlers run in it; its status tells the parent whether all three
        // writes succeeded.
        const bool ok = CEditReg().WriteNumber(CEditReg::ScheduleKey(), "EveryMinute", 9) &&
                        CEditReg().WriteText(CEditReg::UserKey(), "Name", "Carol") &&
                        CEditReg().WriteNumber(CEditReg::UserKey(), "SplitSize", 900);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    notified.clear();
    std::vector<std::string> changed = CSettingsFile::CheckForChanges();
    // Sorted because the order of sections is not fixed; the three writes give each of the two
    // sections once.
    std::sort(changed.begin(), changed.end());
    const std::vector<std::string> expected{"Software\\Kelvane\\Tarnwick2.0\\Schedule",
                                            "Software\\Kelvane\\Tarnwick2.0\\User"};
    EXPECT_EQ(changed, expected);
    std::sort(notified.begin(), notified.end());
    // Subscribers are told of the same two sections.
    EXPECT_EQ(notified, expected);
    // The parent now reads the child's value 9.
    EXPECT_EQ(CEditReg().ReadNumber(CEditReg::ScheduleKey(), "EveryMinute"), 9u);
    EXPECT_TRUE(CSettingsFile::CheckForChanges().empty()); // seen now
    CSettingsFile::Unsubscribe(id);
}
