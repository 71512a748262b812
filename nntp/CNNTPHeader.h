#pragma once
#include "db/IArticleListener.h"
#include "nntp/CMyNNTP.h"
#include "nntp/IAbortDialog.h"

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

class CAfxDataAccessNNTP;
class COverviewRowWriter;
struct SOverviewRow;

// Header synchronization: XOVER into the newsgroup's on-line article database,
// one Article row per overview line, reply prefixes and thread counts.
class CNNTPHeader : public CMyNNTP
{
public:
    // Rows are committed in blocks of this many lines.
    static constexpr int LinesPerTransaction = 10000;
    // The database page cache while the lines are stored, in KiB: it grows with
    // the table (the pages that a row's index entries may land on), up to the
    // most. Pages a cache never needed cost as much as pages read again.
    static constexpr int MinCacheKiB = 8 * 1024;
    static constexpr int CacheKiB = 32 * 1024;
    static constexpr int CacheBytesPerRow = 100;
    // Pages the write-ahead log gathers before they are moved into the database.
    static constexpr int CheckpointPages = 16384;

    CNNTPHeader(IHostSource& hosts, IAbortDialog& dialog, const CEngineContext& context);

    // The worker body: open the on-line database, empty it unless newOnly, fetch.
    // Returns the fetch's code (1 when an error was raised before it).
    int GetHeaderThread(const std::string& host, const std::string& newsgroup, bool newOnly);
    // Connect, fix the range, fetch; reports through the dialog. Returns the code.
    int GetHeader(const std::string& host, const std::string& newsgroup, CAfxDataAccessNNTP& store,
                  bool newOnly);
    // The overview command over the session's first..last range.
    int GetArticleList(CAfxDataAccessNNTP& store);
    // Per-line callback; false stops the command with 98.
    bool OnHeader();

    // Told of the rows each committed block stores (the header list follows them).
    void SetArticleListener(std::shared_ptr<IArticleListener> listener) { m_listener = std::move(listener); }

    // The stop flag, or the end of a receiving thread that the fetch no longer reads.
    bool IsAborted() override { return m_bStop.load() != 0 || m_receiveHalt.load(); }
    std::atomic<int>& StopFlag() { return m_bStop; }
    unsigned HeaderCounter() const { return m_headerCounter; }
    // Rows that the last GetHeaderThread added to the article database.
    unsigned StoredCounter() const { return m_storedCounter; }
    // The range that the next overview command asks for.
    long long RangeFirst() const { return m_first; }
    long long RangeLast() const { return m_last; }

private:
    void DrainForOneSecond();
    void SizeCache(CAfxDataAccessNNTP& store, long long rows);
    static long long CountRows(CAfxDataAccessNNTP& store);
    // Stores the overview lines as they are received; the code the fetch ends with.
    int StoreLines(CAfxDataAccessNNTP& store);
    // A line that held no overview record stores nothing.
    void StoreRow(CAfxDataAccessNNTP& store, COverviewRowWriter& writer, const SOverviewRow& row);
    // Stores the thread counts of the replies of the block (all, or one subject).
    void UpdateThreadCounts(CAfxDataAccessNNTP& store);
    void UpdateThreadCount(CAfxDataAccessNNTP& store, const std::string& subject);

    IAbortDialog& m_dialog;
    std::shared_ptr<IArticleListener> m_listener;
    std::atomic<int> m_bStop{0};
    std::atomic<bool> m_receiveHalt{false};
    unsigned m_headerCounter = 0;
    unsigned m_storedCounter = 0;
    long long m_first = 0;
    long long m_last = 0;
    // Rows the table held when the job began (0 when the fetch is run alone).
    long long m_rowsBefore = 0;
    // Subjects of the block's replies whose thread count is not stored yet: one
    // update per subject and block instead of one per reply. Keyed as the Subject
    // column compares (ASCII case folded).
    std::unordered_map<std::string, std::string> m_pendingThreads;
};
