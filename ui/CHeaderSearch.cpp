/*
 * Runs a header search on a worker thread. Each Start takes a new ticket, and the worker walks
 * every article row, reads the stored body when the condition needs it, and sets the search flag
 * on each match. CFlagWriter commits the flags in batches on a second connection. Progress, match
 * counts and the end of the search are posted as window messages that carry the ticket. A stop
 * flag shared with the worker ends the walk and discards any batch not yet committed, and Ended
 * clears the running state only for the current ticket.
 */
#include "ui/CHeaderSearch.h"

#include "core/CFunctionHandler.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "db/CArticleTable.h"
#include "db/CDbTransaction.h"
#include "text/CAfxRegExpNNTP.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

namespace
{
// Flags are written in small transactions: one per match would make a search
// over a large newsgroup wait on the disk.
constexpr int FlagBatch = 256;
constexpr auto FlagInterval = std::chrono::milliseconds(200);

// Each Start takes the next value, so no two searches share a ticket; every message a search posts
// carries its ticket in lParam.
std::atomic<int64_t> g_lastTicket{0};

// Posts the search's messages, each with its ticket.
class CReporter
{
public:
    explicit CReporter(int64_t ticket) : m_ticket(static_cast<intptr_t>(ticket)) {}
    void ToDialog(uint32_t id, intptr_t wParam) const
    {
        CSeams::Sink().Post(CWindowMessage::Make(EWindow::SearchDialog, id, wParam, m_ticket));
    }
    void TextToDialog(uint32_t id, std::string text) const
    {
        CWindowMessage message = CWindowMessage::WithText(EWindow::SearchDialog, id, std::move(text));
        message.lParam = m_ticket;
        CSeams::Sink().Post(std::move(message));
    }
    void Ended(bool finished, std::string failure) const
    {
        CWindowMessage message =
            CWindowMessage::WithText(EWindow::HeaderList, Msg::UWM_SEARCH_ENDED, std::move(failure));
        message.wParam = finished ? 1 : 0;
        message.lParam = m_ticket;
        CSeams::Sink().Post(std::move(message));
    }

private:
    intptr_t m_ticket;
};

// The flags found since the last commit; a stop drops them, so nothing is flagged
// once the stop is seen, and the count reported is the count written.
class CFlagWriter
{
public:
    explicit CFlagWriter(CArticleTable& table) : m_table(table) {}
    // True when the batch is due to be written.
    bool Add(int64_t articleId)
    {
        if (!m_transaction)
        {
            m_transaction.emplace(*m_table.Connection());
            m_started = std::chrono::steady_clock::now();
        }
        m_table.SetSearchFlag(articleId);
        ++m_pending;
        // A batch is due at FlagBatch flags, or once FlagInterval has passed since its first flag,
        // whichever comes first.
        return m_pending >= FlagBatch || std::chrono::steady_clock::now() - m_started >= FlagInterval;
    }
    // Writes the batch unless the search was stopped; the count written so far.
    int Commit(const std::atomic<bool>& stop)
    {
        // After a stop, the open batch is not committed and its count is not added, so the
        // reported count is the number written.
        if (m_transaction && !stop)
        {
            m_transaction->Commit();
            m_written += m_pending;
        }
        m_transaction.reset();
        m_pending = 0;
        return m_written;
    }
    bool HasPending() const { return m_pending > 0; }

private:
    CArticleTable& m_table;
    std::optional<CDbTransaction> m_transaction;
    std::chrono::steady_clock::time_point m_started;
    int m_pending = 0;
    int m_written = 0;
};

std::string FoundText(int found)
{
    char text[64];
    std::snprintf(text, sizeof text, "Searching messages... %i item(s) found", found);
    return text;
}

// The stored article: its .mht page when there is one, else the file itself. A
// file that cannot be read is searched as empty, after a warning.
std::string ReadArticleBody(const std::string& path, CAfxRegExpNNTP& parser, const CReporter& reporter)
{
    const std::string page = path + ".mht";
    // The .mht page is preferred when it exists beside the article file.
    const std::string& chosen = FileExists(page) ? page : path;
    std::ifstream file(chosen, std::ios::binary);
    if (!file)
    {
        reporter.TextToDialog(Msg::UWM_SEARCH_WARNING,
                              "SaveFiletoString function: file " + chosen + " open failed");
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    std::string header;
    std::string body;
    // Only the body is searched; the split header is discarded.
    parser.SplitHeaderBody(text.str(), header, body);
    return body;
}
} // namespace

CHeaderSearch::~CHeaderSearch()
{
    // Signals the worker and waits for it, so the thread never outlives the object that started
    // it.
    if (m_stop)
        *m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

int64_t CHeaderSearch::Start(const CFilterCondition& condition, const CTarget& target)
{
    // Stop only raises the old flag. The old thread is moved into the new one, which joins it
    // before searching, so Start does not block and two searches never run at once.
    Stop();
    m_stop = std::make_shared<std::atomic<bool>>(false);
    m_ticket = ++g_lastTicket;
    m_running = true;
    std::thread previous = std::move(m_thread);
    m_thread = std::thread(
        [previous = std::move(previous), condition, target, ticket = m_ticket, stop = m_stop]() mutable
        {
            if (previous.joinable())
                previous.join();
            ThreadProc(condition, target, ticket, *stop);
        });
    return m_ticket;
}

void CHeaderSearch::Stop()
{
    if (m_stop)
        *m_stop = true;
    m_running = false;
}

// An end reported by an older search leaves a newer one marked as running.
void CHeaderSearch::Ended(int64_t ticket)
{
    if (ticket == m_ticket)
        m_running = false;
}

void CHeaderSearch::ThreadProc(const CFilterCondition& condition, const CTarget& target, int64_t ticket,
                               const std::atomic<bool>& stop)
{
    const CReporter reporter(ticket);
    IMessageSink& sink = CSeams::Sink();
    bool finished = false;
    std::string failure;
    sink.Post(CWindowMessage::Make(EWindow::MainWindow, Msg::UWM_WAIT_CURSOR_ON));
    try
    {
        // One connection walks the rows, the other flags them: a write on the
        // walking connection would have to upgrade its read snapshot.
        CArticleTable reader(target.databasePath);
        CArticleTable writer(target.databasePath);
        // Each step checks stop first, so a search stopped before it began posts a zero range and
        // flags nothing.
        const int64_t count = stop ? 0 : reader.Count();
        reporter.ToDialog(Msg::UWM_SEARCH_RANGE, static_cast<intptr_t>(count));
        // Earlier results are cleared before the walk, so only this search's matches stay flagged.
        if (!stop)
            writer.ClearSearchFlags();
        CFlagWriter flags(writer);
        CAfxRegExpNNTP parser;
        int64_t index = 0;
        int64_t shownPermille = -1;
        if (!stop)
            reader.ForEachRow(
                [&](const CArticleRow& row)
                {
                    if (stop)
                        return false;
                    // Position is posted only when the per-mille changes. With 50000 rows that
                    // happens at rows 0, 50, 100 and so on, about 1000 messages whatever the size.
                    const int64_t permille = count > 0 ? index * 1000 / count : 0;
                    if (permille != shownPermille)
                    {
                        reporter.ToDialog(Msg::UWM_SEARCH_POSITION, static_cast<intptr_t>(index));
                        shownPermille = permille;
                    }
                    ++index;
                    const std::string path = JoinPath(target.articleFolder, std::to_string(row.articleId));
                    // Rows with no article file still count toward progress but are never matched.
                    if (!FileExists(path))
                        return true;
                    const std::string body =
                        condition.NeedsBody() ? ReadArticleBody(path, parser, reporter) : "";
                    if (condition.Matches(row, body) && flags.Add(row.articleId))
                        reporter.TextToDialog(Msg::UWM_SEARCH_STATUS, FoundText(flags.Commit(stop)));
                    // Returning false ends ForEachRow early.
                    return !stop;
                });
        // Commits the last, smaller batch.
        if (flags.HasPending())
            reporter.TextToDialog(Msg::UWM_SEARCH_STATUS, FoundText(flags.Commit(stop)));
        reporter.ToDialog(Msg::UWM_SEARCH_POSITION, static_cast<intptr_t>(index));
        finished = !stop;
    }
    catch (...)
    {
        failure = CFunctionHandler("CHeaderViewUG::ThreadProc").Describe(std::current_exception());
    }
    // Outside the try, so the status text and the wait cursor are reset even after a failure.
    sink.Post(CWindowMessage::WithText(EWindow::MainWindow, Msg::UWM_SET_STATUS_TEXT, ""));
    sink.Post(CWindowMessage::Make(EWindow::MainWindow, Msg::UWM_WAIT_CURSOR_OFF));
    if (finished)
        reporter.TextToDialog(Msg::UWM_SEARCH_STATUS, "Displaying messages... Please wait.");
    // Tells the header list whether the search ran to its end and, if it failed, why.
    reporter.Ended(finished, std::move(failure));
}
