// The header list over a newsgroup of 1,000,000 articles, as a user meets it:
// shown after selecting the newsgroup, a jump to the end, a sort by each column,
// and the process's memory. Prints one line per step (a benchmark, not a test).
#include "bench/support/ProcessMemory.h"
#include "core/IPrompt.h"
#include "db/CADODatabase.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CDbTransaction.h"
#include "db/CNewsSchema.h"
#include "ui/CHeaderViewUG.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <cstdio>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr int Articles = 1000000;
const char* const Host = "news.example.org";
const char* const Group = "alt.large";

// Warnings go to stderr, and every question is answered No, so no dialog stops the run.
class CQuietPrompt : public IPrompt
{
public:
    void Warning(const std::string& text) override { std::fprintf(stderr, "Warning: %s\n", text.c_str()); }
    EAnswer Ask(const std::string&, const std::string&, EButtons) override { return EAnswer::No; }
};

// All million inserts share one transaction that commits once at the end. Days run from 1 to 28,
// so every generated date is valid in any month. About 4000 posters and Articles / 10 subjects
// repeat across rows. Re is set on every third row, and ReadTag is "1" on every fourth row and
// null otherwise.
void Fill(const std::string& path)
{
    CADODatabase database;
    database.Open(path);
    CDbTransaction transaction(database);
    std::mt19937 random(5);
    for (int i = 1; i <= Articles; ++i)
    {
        const unsigned r = random();
        char date[32];
        std::snprintf(date, sizeof date, "20%02u-%02u-%02u %02u:%02u:00", 23 + r % 2, 1 + r % 12,
                      1 + (r >> 4) % 28, (r >> 9) % 24, (r >> 14) % 60);
        const int poster = static_cast<int>((r >> 3) % 4000);
        database.Execute("INSERT INTO Article (ArticleID, Subject, Re, Sender, SenderEMail, ArticleDate, "
                         "ThreadCount, ReadTag) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                         {i, "Thread about topic " + std::to_string((r >> 5) % (Articles / 10)), i % 3 == 0,
                          "Poster " + std::to_string(poster),
                          "poster" + std::to_string(poster) + "@example.org", std::string(date),
                          static_cast<int>(1 + r % 10), i % 4 == 0 ? CSqlValue("1") : CSqlValue()});
    }
    transaction.Commit();
}

// Time until the list has painted what the step changed.
double Step(const char* what, const std::function<void()>& action, QWidget& view)
{
    QElapsedTimer timer;
    timer.start();
    action();
    view.repaint();
    QApplication::processEvents();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    std::printf("%-34s %9.1f ms   rss %6.1f MB\n", what, ms,
                static_cast<double>(ProcessMemoryKb("VmRSS")) / 1024);
    return ms;
}
} // namespace

int main(int argc, char** argv)
{
    // mkdtemp replaces the XXXXXX in place, which needs the string's writable buffer. The working
    // directory and configuration directory are set before any data-access object is built.
    QApplication app(argc, argv);
    std::string folder = (fs::temp_directory_path() / "tw-bench-ui-XXXXXX").string();
    if (!::mkdtemp(folder.data()))
        return 1;
    fs::current_path(folder);
    ::setenv("TARNWICK_CONFIG_DIR", (folder + "/config").c_str(), 1);
    CNewsSchema::EnsureDataRoot(folder);
    CAfxDataAccessNNTP access(Host, Group, 1);
    // Fill writes to the database path this access object gives for the host, group and id 1.
    const std::string path = access.ArticleDatabasePath();
    std::printf("filling %d articles...\n", Articles);
    Fill(path);
    std::printf("rss before the list: %.1f MB\n", static_cast<double>(ProcessMemoryKb("VmRSS")) / 1024);
    {
        CQuietPrompt prompt;
        CHeaderViewUG view(nullptr, prompt, folder);
        view.resize(1200, 700);
        view.show();
        QApplication::processEvents();
        Step(
            "shown after selecting", [&] { view.ShowNewsgroup(Host, Group, 1); }, view);
        Step(
            "jump to the end", [&] { view.scrollToBottom(); }, view);
        Step(
            "jump to the middle",
            [&] { view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() / 2); }, view);
        view.SelectArticle(Articles / 3);
        // One step per column, in column order, each named by the table's column name.
        for (int column = 0; column < CArticleTable::ColumnCount; ++column)
            Step((std::string("sort by ") + CArticleTable::ColumnName(column)).c_str(),
                 [&] { view.SortByColumn(column); }, view);
        // Column 2 is sorted a second time in the same run.
        Step(
            "sort by ArticleDate again (toggle)", [&] { view.SortByColumn(2); }, view);
        Step(
            "jump to the end", [&] { view.scrollToBottom(); }, view);
        QElapsedTimer scroll;
        scroll.start();
        // Starting from the bottom, each of 200 steps moves 37 more units up from the maximum. The
        // figure printed is the average time per step.
        for (int i = 0; i < 200; ++i)
        {
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum() - i * 37);
            view.repaint();
        }
        std::printf("%-34s %9.2f ms per step\n", "scrolling (200 page steps)",
                    static_cast<double>(scroll.nsecsElapsed()) / 1e6 / 200);
        // The peak covers the whole run, including filling; the current value follows the list's
        // steps.
        std::printf("peak rss %.1f MB, rss now %.1f MB\n",
                    static_cast<double>(ProcessMemoryKb("VmHWM")) / 1024,
                    static_cast<double>(ProcessMemoryKb("VmRSS")) / 1024);
    }
    // The process leaves the folder before deleting it.
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(folder);
    return 0;
}
