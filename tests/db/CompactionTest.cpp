/*
 * Tests for startup compaction and database file compaction. CCompactStartup decides whether to
 * compact at start from four stored settings: last compact date, frequency in days, automatic
 * switch and a one-shot request. The clock is passed in, and Run calls the given compaction and
 * records the outcome. CCompactRunner::CompactFile compacts one file under the data root and
 * reports failure through an error text. RunCompaction compacts the data files, removes article
 * folders of unsubscribed groups and stray folders, and reports through ICompactProgress. A
 * sqlite3 shell in a second process holds a database open so the tests can check that a file in
 * use is skipped.
 */
#include "DbTestFixture.h"
#include "core/CEditReg.h"
#include "core/LocalTime.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CCompactAccessDB.h"
#include "db/CCompactRunner.h"
#include "db/CCompactStartup.h"
#include "db/ICompactProgress.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace
{
// One fixed instant is used both to build the stored dates and as the current time, so the day
// counts below do not depend on the real clock.
const std::time_t Now = 1700000000; // fixed clock

// Progress sink that appends each call to its own vector, so a test can compare the exact sequence
// of statuses, ranges, positions and OK states.
struct CProgressRecord : public ICompactProgress
{
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void SetRange(int upper) override { ranges.push_back(upper); }
    void SetPosition(int position) override { positions.push_back(position); }
    void EnableOk(bool enable) override { ok.push_back(enable); }
    std::vector<std::string> statuses;
    std::vector<int> ranges, positions;
    std::vector<bool> ok;
};
} // namespace

TEST(CompactStartup, DecisionTable)
{
    using V = CCompactStartup::CValues;
    // 6 * 86400 + 23 * 3600 = 601200 seconds, which is 6 days 23 hours; the expectation shows the
    // age is counted in whole days, so this is 6, short of a frequency of 7.
    const std::string sixDays23 = FormatStoredTime(Now - (6 * 86400 + 23 * 3600));
    const std::string sevenDays = FormatStoredTime(Now - 7 * 86400);
    const std::string future = FormatStoredTime(Now + 3 * 86400);
    // Each case holds the values {last date, frequency, automatic switch, request} and whether
    // compaction must run.
    struct Case
    {
        const char* what;
        V values;
        bool run;
    } cases[] = {
        {"requested, automatic off", V{sevenDays, 7, 0, "Y"}, true},
        {"request is case-sensitive", V{sixDays23, 7, 0, "y"}, false},
        {"6 whole days", V{sixDays23, 7, 1, "N"}, false},
        {"7 days", V{sevenDays, 7, 1, "N"}, true},
        {"automatic off", V{sevenDays, 7, 0, ""}, false},
        {"date in the future", V{future, 0, 1, ""}, false},
        {"date in the future, requested", V{future, 0, 1, "Y"}, true},
        {"never compacted", V{std::nullopt, 7, 1, ""}, true},
        {"unreadable date", V{std::string("garbage"), 7, 1, ""}, true},
        {"no frequency", V{sevenDays, std::nullopt, 1, ""}, false},
        {"no switch", V{sevenDays, 7, std::nullopt, ""}, false},
    };
    // Only an exact "Y" request runs regardless of the switch. Otherwise frequency and switch must
    // both be present and the switch on. A missing or unreadable date runs, and a future date does
    // not run even with frequency 0.
    for (const Case& c : cases)
        EXPECT_EQ(CCompactStartup::ShouldCompact(c.values, Now), c.run) << c.what;
}

TEST(CompactStartup, RunWritesDateAndResetsRequest)
{
    CTempDir dir(CTempDir::OwnSettings);
    CEditReg settings;
    const std::string key = CEditReg::AdvancedKey();
    // A request with the automatic switch off and a date only one day old: only the request can
    // make this run.
    settings.WriteText(key, "CompactStartup", "Y");
    settings.WriteNumber(key, "CompactDatabase", 0);
    settings.WriteNumber(key, "CompactDatabaseFrequency", 7);
    settings.WriteText(key, "LastCompactDate", FormatStoredTime(Now - 86400));
    int runs = 0;
    CCompactStartup startup(settings, [] { return Now; });
    EXPECT_TRUE(startup.Run([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    // After running, the stored date becomes the injected clock's time and the request is cleared
    // to "N".
    EXPECT_EQ(settings.ReadText(key, "LastCompactDate"), FormatStoredTime(Now));
    EXPECT_EQ(settings.ReadText(key, "CompactStartup"), "N");
    // With the request cleared and the switch off, the same settings no longer qualify, so the
    // callback is not called again.
    EXPECT_FALSE(startup.Run([&] { ++runs; })); // the request ran once
    EXPECT_EQ(runs, 1);
}

TEST(CompactStartup, MenuRequestRunsAtTheNextStart)
{
    CTempDir dir(CTempDir::OwnSettings);
    CEditReg settings;
    // Prompt that records caption and text together and returns a chosen answer, so both outcomes
    // of the question can be tested.
    struct CAnswer : CRecordingPrompt
    {
        EAnswer Ask(const std::string& text, const std::string& caption, EButtons buttons) override
        {
            texts.push_back(caption + ": " + text);
            return answer;
        }
        EAnswer answer = EAnswer::No;
    } prompt;
    CCompactStartup startup(settings, [] { return Now; });
    // Answering No stores no request; with no frequency or switch stored, the missing date alone
    // does not make a run.
    EXPECT_FALSE(startup.Request(prompt));
    EXPECT_FALSE(startup.ShouldCompact(startup.ReadValues(), Now));
    prompt.answer = EAnswer::Yes;
    // Answering Yes stores a request, which the decision table shows runs even with the automatic
    // switch off.
    EXPECT_TRUE(startup.Request(prompt));
    EXPECT_EQ(prompt.texts.back(),
              "Confirmation: Do you want to compact database when you start this program next time?");
    EXPECT_TRUE(startup.ShouldCompact(startup.ReadValues(), Now));
}

TEST(CompactStartup, MissingRequestReadsAsNotRequested)
{
    CTempDir dir(CTempDir::OwnSettings);
    CEditReg settings;
    CCompactStartup startup(settings, [] { return Now; });
    // With nothing stored the callback must not be called; the FAIL inside it fails the test if it
    // is.
    EXPECT_FALSE(startup.Run([] { FAIL(); }));
}

class Compaction : public DbTest
{
protected:
    // Writes 300 rows with a 2000-character name, about 600000 bytes, then deletes all but PartID
    // 0. This leaves a large file whose space is mostly unused, and the compaction test expects it
    // under 100000 bytes afterwards.
    void FillAndShrink(const std::string& path)
    {
        CAfxDataAccess data(path);
        const std::string filler(2000, 'x');
        for (int i = 0; i < 300; ++i)
            data.Execute("insert into PartTree (PartID, FileName) values (?, ?)", {i, filler});
        data.Execute("delete from PartTree where PartID > 0");
    }
};

TEST_F(Compaction, CompactFileShrinksAndKeepsTheRows)
{
    FillAndShrink(Path("news.mdb"));
    // A leftover underscore file from an interrupted run must not stop compaction and must be gone
    // afterwards.
    CTempDir::WriteFile(Path("_news.mdb"), "leftover of an interrupted run");
    CCompactAccessDB engine;
    std::string errorText;
    // The file name is relative to the root passed beside it.
    EXPECT_TRUE(CCompactRunner::CompactFile("news.mdb", Root(), engine, errorText)) << errorText;
    EXPECT_FALSE(fs::exists(Path("_news.mdb")));
    EXPECT_LT(fs::file_size(Path("news.mdb")), 100000u);
    CAfxDataAccess data(Path("news.mdb"));
    EXPECT_TRUE(data.Exists("select * from PartTree where PartID = 0"));
}

TEST_F(Compaction, EngineFailureRestoresTheFile)
{
    const std::string content = "not a database, and it must stay exactly like this";
    CTempDir::WriteFile(Path("broken.mdb"), content);
    CCompactAccessDB engine;
    std::string errorText;
    EXPECT_FALSE(CCompactRunner::CompactFile("broken.mdb", Root(), engine, errorText));
    // rfind from position 0 only matches at the start, so this checks that the error text begins
    // with the engine's error code prefix.
    EXPECT_EQ(errorText.rfind("Error Code = ", 0), 0u) << errorText;
    // The original bytes must be back under the original name, and no underscore copy may remain.
    EXPECT_EQ(CTempDir::ReadFile(Path("broken.mdb")), content);
    EXPECT_FALSE(fs::exists(Path("_broken.mdb")));
}

TEST_F(Compaction, MissingFileCannotBeRenamed)
{
    CCompactAccessDB engine;
    std::string errorText;
    EXPECT_FALSE(CCompactRunner::CompactFile("none.mdb", Root(), engine, errorText));
    // A missing file fails at the rename step, and the message ends with the full path.
    EXPECT_EQ(errorText, "Failed to rename. Maybe the file is locked. " + Path("none.mdb"));
}

namespace
{
// A second process with the database open: the sqlite3 shell reading statements
// from a pipe, so it keeps its connection between them.
class CShellProcess
{
public:
    // Starts the sqlite3 shell with its standard input as a pipe this process writes to and its
    // output discarded; m_pipe is null if popen fails.
    explicit CShellProcess(const std::string& path)
        : m_pipe(::popen(("sqlite3 '" + path + "' > /dev/null").c_str(), "w"))
    {
        // Our own polling reads can hold the file for a moment; the shell waits
        // for them instead of failing its write with "database is locked".
        Run(".timeout 10000");
    }
    ~CShellProcess() { Close(); }
    // Writes the statements with a newline and flushes at once, so the shell sees them now rather
    // than when the buffer fills; does nothing once closed.
    void Run(const std::string& statements)
    {
        if (m_pipe == nullptr)
            return;
        std::fputs((statements + "\n").c_str(), m_pipe);
        std::fflush(m_pipe);
    }
    int Close()
    {
        // pclose waits for the shell to exit and returns its status. Nulling the pipe makes later
        // Close and Run calls, including the destructor's, do nothing.
        int status = m_pipe ? ::pclose(m_pipe) : -1;
        m_pipe = nullptr;
        return status;
    }
    bool IsOpen() const { return m_pipe != nullptr; }

private:
    FILE* m_pipe;
};

// Polls up to 500 times, 10 ms apart, about 5 seconds. Each try opens a new connection so a row
// committed by the other process becomes visible; returns false on timeout.
bool WaitForRow(const std::string& path, int id)
{
    for (int i = 0; i < 500; ++i)
    {
        if (CAfxDataAccess(path).Exists("select * from PartTree where PartID = ?", {id}))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
} // namespace

TEST_F(Compaction, FileOpenInAnotherProcessIsSkippedAndLosesNothing)
{
    const std::string path = Path("news.mdb");
    FillAndShrink(path);
    CShellProcess other(path);
    // The shell must have started, or the rest of the test proves nothing.
    ASSERT_TRUE(other.IsOpen());
    other.Run("insert into PartTree (PartID, FileName) values (1, 'before');");
    // Waiting for the row proves the shell has the database open before compaction is tried.
    ASSERT_TRUE(WaitForRow(path, 1));

    CCompactAccessDB engine;
    std::string errorText;
    EXPECT_FALSE(CCompactRunner::CompactFile("news.mdb", Root(), engine, errorText));
    // While the shell holds the file, compaction fails at the rename step.
    EXPECT_EQ(errorText, "Failed to rename. Maybe the file is locked. " + path);

    // The shell still writes to the same file after the failed attempt, so its rows before and
    // after are both found; exit status 0 shows it ended without error.
    other.Run("insert into PartTree (PartID, FileName) values (2, 'after');");
    ASSERT_EQ(other.Close(), 0);
    CAfxDataAccess data(path);
    EXPECT_TRUE(data.Exists("select * from PartTree where PartID = 1"));
    EXPECT_TRUE(data.Exists("select * from PartTree where PartID = 2"));
    EXPECT_FALSE(fs::exists(Path("_news.mdb")));
}

TEST_F(Compaction, FileClosedByTheOtherProcessIsCompacted)
{
    const std::string path = Path("news.mdb");
    FillAndShrink(path);
    CShellProcess other(path);
    other.Run("insert into PartTree (PartID, FileName) values (1, 'kept');");
    // Closing the shell before compacting releases the file, and its committed row survives
    // compaction.
    ASSERT_EQ(other.Close(), 0);
    CCompactAccessDB engine;
    std::string errorText;
    EXPECT_TRUE(CCompactRunner::CompactFile("news.mdb", Root(), engine, errorText)) << errorText;
    EXPECT_TRUE(CAfxDataAccess(path).Exists("select * from PartTree where PartID = 1"));
}

TEST_F(Compaction, RunCompactsEveryFileAndRemovesUnsubscribedFolders)
{
    {
        // The block is scoped so the catalogue connection is closed before compaction starts.
        CAfxDataAccessNNTP catalogue;
        catalogue.AddHost({"news.example.org", "", "", "Default", "", ""});
        // Checked below by the data root's parent still existing after cleaning.
        catalogue.AddHost({"..", "", "", "Default", "", ""}); // never a folder
        int id = 0;
        catalogue.GetHostID("news.example.org", id);
        catalogue.AddNewsgroup(id, "alt.kept");
        catalogue.AddNewsgroup(id, "alt.dropped");
        CCategoryOptions options;
        options.name = "Scan";
        catalogue.AddCategory("news.example.org", options);
        // Only alt.kept is subscribed; alt.dropped exists as a newsgroup but is in no category.
        catalogue.Subscribe("Scan", "news.example.org", "alt.kept");
    }
    // Opening each group's offline database creates its file from the template.
    for (const char* group : {"alt.kept", "alt.dropped"})
    {
        CAfxDataAccessNNTP data("news.example.org", group, 0);
        data.ArticleExists("1");
    }
    // Loose files: one in the unsubscribed group, one in a folder that is no newsgroup, one in the
    // kept group, and one .mdb directly in the root.
    CTempDir::WriteFile(Path("news.example.org/alt.dropped/123"), "article");
    CTempDir::WriteFile(Path("news.example.org/stray/Detach/x.jpg"), "picture");
    CTempDir::WriteFile(Path("news.example.org/alt.kept/9"), "article");
    CTempDir::WriteFile(Path("outside.mdb"), "lies directly in the data root");

    CProgressRecord progress;
    // The four counted are those the trailing comment names, so outside.mdb is not one of them.
    EXPECT_EQ(CCompactRunner(Root()).RunCompaction(progress), 4); // catalogue, template, two article files
    EXPECT_TRUE(fs::exists(Path("news.example.org/alt.kept/9")));
    EXPECT_TRUE(fs::exists(Path("news.example.org/alt.kept/news.offline.mdb")));
    EXPECT_FALSE(fs::exists(Path("news.example.org/alt.dropped")));
    EXPECT_FALSE(fs::exists(Path("news.example.org/stray")));
    EXPECT_TRUE(fs::exists(Path("Base/news.mdb")));
    EXPECT_TRUE(fs::exists(fs::path(Root()).parent_path()));

    ASSERT_GE(progress.statuses.size(), 7u);
    EXPECT_EQ(progress.statuses[0], "Searching for data files... Please wait.");
    // The catalogue is compacted first and is named relative to the root with a leading "./".
    EXPECT_EQ(progress.statuses[1], "Compacting ./news.mdb...");
    EXPECT_EQ(progress.statuses.back(), "4 file(s) successfully processed. Click on OK to continue.");
    // OK is disabled while work runs and enabled once at the end.
    EXPECT_EQ(progress.ok, (std::vector<bool>{false, true}));
    // The first range equals the number of files to compact.
    EXPECT_EQ(progress.ranges, (std::vector<int>{4, 3}));
    CAfxDataAccessNNTP catalogue;
    // Compaction keeps the catalogue's subscriptions.
    EXPECT_TRUE(catalogue.IsSubscribed("alt.kept", "news.example.org"));
}

TEST_F(Compaction, NoServersCompactsFilesWithEmptyCleanRange)
{
    CProgressRecord progress;
    // With no servers only the catalogue and the template are compacted, and the second phase gets
    // a range of 0.
    EXPECT_EQ(CCompactRunner(Root()).RunCompaction(progress), 2);
    EXPECT_EQ(progress.ranges, (std::vector<int>{2, 0}));
}

TEST_F(Compaction, BrokenCatalogueStillEndsWithOkAndDeletesNothing)
{
    {
        CAfxDataAccessNNTP data("news.example.org", "alt.kept", 0);
        data.ArticleExists("1");
    }
    // Overwriting the catalogue with non-database bytes means its subscriptions cannot be read.
    CTempDir::WriteFile(Path("news.mdb"), "garbage catalogue");
    CProgressRecord progress;
    CCompactRunner(Root()).RunCompaction(progress);
    // The run still ends with OK enabled. It deletes no article database and leaves the unreadable
    // catalogue unchanged byte for byte.
    EXPECT_EQ(progress.ok.back(), true);
    EXPECT_TRUE(fs::exists(Path("news.example.org/alt.kept/news.offline.mdb")));
    EXPECT_EQ(CTempDir::ReadFile(Path("news.mdb")), "garbage catalogue");
    EXPECT_EQ(m_prompt.texts.size(), 1u); // the handler's warning
}
