#include "nntp/CNNTPHeader.h"

#include "core/CFunctionHandler.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CDbTransaction.h"
#include "nntp/CNNTPError.h"
#include "nntp/COverviewReceiver.h"
#include "nntp/COverviewRowWriter.h"

#include <algorithm>
#include <memory>

namespace
{
// The Subject column compares without ASCII case.
std::string FoldedSubject(const std::string& subject)
{
    std::string folded = subject;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}
} // namespace

CNNTPHeader::CNNTPHeader(IHostSource& hosts, IAbortDialog& dialog, const CEngineContext& context)
    : CMyNNTP(hosts, context), m_dialog(dialog)
{
}

int CNNTPHeader::GetHeaderThread(const std::string& host, const std::string& newsgroup, bool newOnly)
{
    int result = NntpCode::Failed;
    CFunctionHandler("CNTreeView::GetHeaderThread", m_context.Prompt())
        .Run(
            [&]
            {
                m_dialog.WaitUntilExists();
                CAfxDataAccessNNTP store(host, newsgroup, 1);
                store.SetArticleListener(m_listener);
                if (!newOnly)
                {
                    m_dialog.SetStatus("Initializing articles...");
                    store.Execute("delete from article");
                    store.Connection()->NotifyArticles(CArticleEvent::EKind::Cleared);
                }
                m_dialog.SetStatus("Querying articles...");
                m_rowsBefore = CountRows(store);
                result = GetHeader(host, newsgroup, store, newOnly);
                m_storedCounter = static_cast<unsigned>(CountRows(store) - m_rowsBefore);
            });
    return result;
}

int CNNTPHeader::GetHeader(const std::string& host, const std::string& newsgroup, CAfxDataAccessNNTP& store,
                           bool newOnly)
{
    m_dialog.SetStatus("Connecting to " + host + "...");
    int result = NntpCode::Failed;
    CFunctionHandler("CNNTPHeader::GetHeader 2", m_context.Prompt())
        .Run(
            [&]
            {
                int failed = 0;
                result = OpenNNTPConnection(host, newsgroup, 1, failed);
                if (result != NntpCode::Success)
                {
                    m_dialog.PressOk();
                    m_dialog.Warning("Connection to " + host + " failed.\n" +
                                     CNNTPError::GetErrorString(result));
                    return;
                }
                // A connection just opened has the group selected: its numbers are fresh,
                // and asking again costs a round trip.
                if (SelectedGroup() != newsgroup)
                    NSelectGroup(newsgroup);
                m_first = m_groupFirst;
                m_last = m_groupLast;
                if (newOnly)
                {
                    long count = 0;
                    long long newest = 0;
                    if (store.Query("select ArticleID from Article order by ArticleID DESC limit 1", {},
                                    count))
                        newest = store.Recordset().GetInt("ArticleID");
                    store.CloseRecordset();
                    if (newest != 0 && m_first <= newest && newest <= m_last)
                        m_first = newest;
                }
                SetCurrent(host, newsgroup);
                // A database failure raises out of the fetch: it must not read as the
                // connection's success.
                result = NntpCode::Failed;
                result = GetArticleList(store);
                if (result == NntpCode::Aborted)
                    return;
                if (m_bStop.load() == 0)
                    m_dialog.PressOk();
                else if (result != NntpCode::Success)
                {
                    m_dialog.PressOk();
                    m_dialog.Warning(CNNTPError::GetErrorString(result));
                }
            });
    return result;
}

long long CNNTPHeader::CountRows(CAfxDataAccessNNTP& store)
{
    long count = 0;
    long long rows = 0;
    if (store.Query("select count(*) as RowCount from Article", {}, count))
        rows = store.Recordset().GetInt("RowCount");
    store.CloseRecordset();
    return rows;
}

// Room for the table and its indexes for this job only: a large group's rows are
// placed without reading the same pages from disk again and again.
void CNNTPHeader::SizeCache(CAfxDataAccessNNTP& store, long long rows)
{
    const long long kib = std::clamp<long long>(rows * CacheBytesPerRow / 1024, MinCacheKiB, CacheKiB);
    store.Execute("PRAGMA cache_size = -" + std::to_string(kib));
}

void CNNTPHeader::DrainForOneSecond()
{
    while (m_socket.WaitForData(1) == CSocketClient::DataWaiting)
        m_socket.Drain();
}

int CNNTPHeader::GetArticleList(CAfxDataAccessNNTP& store)
{
    DrainForOneSecond();
    if (Send("xover " + std::to_string(m_first) + "-" + std::to_string(m_last) + "\r\n") != 0)
        return OnError(NntpCode::ConnectTerminated);
    std::string line;
    int status = ReadStatusLine(line, 0);
    if (status < 0)
        return OnError(IsAborted() ? NntpCode::Aborted : NntpCode::ConnectTerminated);
    if (status != 224)
        return OnError(NntpCode::XoverFailed);
    m_pendingThreads.clear();
    SizeCache(store, m_rowsBefore);
    // Fewer, larger checkpoints: each one waits for the disk. A watched connection
    // checkpoints from its own commit hook, which this pragma would replace.
    if (!m_listener)
        store.Execute("PRAGMA wal_autocheckpoint = " + std::to_string(CheckpointPages));
    return OnError(StoreLines(store));
}

int CNNTPHeader::StoreLines(CAfxDataAccessNNTP& store)
{
    CADODatabase& database = *store.Connection();
    COverviewRowWriter writer(database);
    // Cleared once the receiver below has ended, however this ends.
    struct SHaltReset
    {
        std::atomic<bool>& halt;
        ~SHaltReset() { halt = false; }
    } haltReset{m_receiveHalt};
    COverviewReceiver receiver(*this, m_receiveHalt);
    receiver.Start();
    // Rows stored before a failure or a cancel stay: each block is committed.
    auto transaction = std::make_unique<CDbTransaction>(database);
    int inBlock = 0;
    bool stopped = false;
    while (!stopped)
    {
        const std::span<const SOverviewRow> batch = receiver.Next();
        if (batch.empty())
            break;
        for (const SOverviewRow& row : batch)
        {
            if (row.kind == SOverviewRow::EKind::TooLong)
            {
                Log("An overview line longer than " + std::to_string(MaxLineLength) + " bytes was dropped.");
                continue;
            }
            StoreRow(store, writer, row);
            if (++inBlock == LinesPerTransaction)
            {
                writer.Flush();
                UpdateThreadCounts(store);
                transaction->Commit();
                SizeCache(store, m_rowsBefore + m_headerCounter + 1);
                transaction = std::make_unique<CDbTransaction>(database);
                inBlock = 0;
            }
            if (!OnHeader() || IsAborted())
            {
                stopped = true;
                break;
            }
        }
        // The batch's rows are given back with the next one.
        writer.Flush();
    }
    int result = NntpCode::Success;
    if (!stopped && receiver.End() != COverviewReceiver::EEnd::EndLine)
        result = IsAborted() ? NntpCode::Aborted : NntpCode::ConnectTerminated;
    receiver.Stop();
    if (stopped)
    {
        m_socket.Drain();
        result = NntpCode::Aborted;
    }
    UpdateThreadCounts(store);
    transaction->Commit();
    // The rows are durable in the log; the copy into the file is left to the next
    // connection's checkpoint.
    database.SyncLogAndDeferCheckpoint();
    return result;
}

void CNNTPHeader::StoreRow(CAfxDataAccessNNTP& store, COverviewRowWriter& writer, const SOverviewRow& row)
{
    if (row.kind != SOverviewRow::EKind::Row)
        return;
    // A row of a thread whose count is still pending must not be counted by the
    // reply before it: that reply's count is stored first, as it always was.
    if (!row.reply && !m_pendingThreads.empty())
    {
        auto pending = m_pendingThreads.find(FoldedSubject(row.subject));
        if (pending != m_pendingThreads.end())
        {
            writer.Flush();
            UpdateThreadCount(store, pending->second);
            m_pendingThreads.erase(pending);
        }
    }
    writer.Add(row);
    if (row.reply)
        m_pendingThreads.try_emplace(FoldedSubject(row.subject), row.subject);
}

void CNNTPHeader::UpdateThreadCounts(CAfxDataAccessNNTP& store)
{
    for (const auto& pending : m_pendingThreads)
        UpdateThreadCount(store, pending.second);
    m_pendingThreads.clear();
}

// The thread's count in the same statement that stores it, wrapped to 16 bits
// as the count has always been stored.
void CNNTPHeader::UpdateThreadCount(CAfxDataAccessNNTP& store, const std::string& subject)
{
    store.Execute("update article set ThreadCount = ((select count(subject) from Article where subject = ?1) "
                  "+ 32768) % 65536 - 32768 where subject = ?1",
                  {subject});
}

bool CNNTPHeader::OnHeader()
{
    m_dialog.WaitUntilExists();
    if (m_bStop.load())
        return false;
    if (m_headerCounter % 100 == 0)
        m_dialog.PostStatus(std::to_string(m_headerCounter) + " headers downloaded... Please wait.");
    ++m_headerCounter;
    if (m_first != m_last && m_headerCounter % 100 == 0)
        m_dialog.SetProgress(0, static_cast<int>(m_last - m_first), static_cast<int>(m_headerCounter));
    return true;
}
