#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class CNNTPClient;

// One line of an XOVER answer, read into the values that the Article row takes.
struct SOverviewRow
{
    enum class EKind
    {
        Row,      // an overview record
        Unparsed, // a line that holds none; it stores nothing
        TooLong,  // a line beyond the bound, dropped
    };
    EKind kind = EKind::Row;
    int64_t number = 0;
    std::string subject; // cut, without its reply prefix
    bool reply = false;
    bool hasDate = false;
    std::string date; // sortable local time
    std::string sender;
    std::string email;
    std::string messageId;
    bool hasLineCount = false;
    int64_t lineCount = 0;
};

// Reads the lines of an XOVER answer on a thread of its own and hands them over in
// batches, so that the next lines arrive and are parsed while the caller stores the
// last ones. The batches form a fixed ring whose rows are reused: memory stays the
// same whatever the group's size. The reading thread is the only user of the
// session's connection from Start until the receiver ends.
class COverviewReceiver
{
public:
    enum class EEnd
    {
        Receiving, // not at the end yet
        EndLine,   // the answer's end line arrived
        NoLine,    // no line (closed, timed out or stopped)
    };
    static constexpr size_t LinesPerBatch = 512;
    static constexpr size_t BatchCount = 4;
    // Entries of each memo of parsed dates and senders at most.
    static constexpr size_t MemoEntries = 4096;

    // The session's IsAborted must answer true once halt is set: that ends a wait
    // for data.
    COverviewReceiver(CNNTPClient& session, std::atomic<bool>& halt);
    ~COverviewReceiver();
    COverviewReceiver(const COverviewReceiver&) = delete;
    COverviewReceiver& operator=(const COverviewReceiver&) = delete;

    void Start();
    // The next batch in order, waiting for it; empty once every line was handed
    // over (then End tells why). The rows stay the caller's until the next call.
    // What the reading thread raised is raised here, after the rows before it.
    std::span<const SOverviewRow> Next();
    // Why the lines ended; to be asked once Next came back empty.
    EEnd End();
    // Ends the reading thread (sets halt) and waits for it; the lines it read
    // ahead are dropped. Called by the destructor too.
    void Stop();

private:
    void Receive();
    void ReceiveBatches();
    // Reads lines into the batch until it is full, no whole line is buffered, or
    // the answer ends; count tells how many rows it holds.
    EEnd Fill(std::vector<SOverviewRow>& batch, size_t& count);
    void Parse(const std::string& line, SOverviewRow& row);
    const std::pair<bool, std::string>& DateOf(const std::string& date);
    const std::pair<std::string, std::string>& SenderOf(const std::string& from);

    CNNTPClient& m_session;
    std::atomic<bool>& m_halt;
    std::thread m_thread;
    std::array<std::vector<SOverviewRow>, BatchCount> m_batches;
    std::array<size_t, BatchCount> m_sizes{};
    std::mutex m_lock;
    std::condition_variable m_changed;
    // Guarded by m_lock: batches filled and not yet given back (the one the caller
    // holds included), the first of them, and the reading thread's end.
    size_t m_filled = 0;
    size_t m_first = 0;
    bool m_holding = false;
    EEnd m_end = EEnd::Receiving;
    // What the reading thread raised, raised again by the caller's Next.
    std::exception_ptr m_error;
    // The reading thread's own: the line read, and the memos of parsed dates and senders.
    std::string m_line;
    std::unordered_map<std::string, std::pair<bool, std::string>> m_dates;
    std::unordered_map<std::string, std::pair<std::string, std::string>> m_senders;
};
