/*
 * A background thread reads overview lines from the session into a ring of BatchCount batches,
 * each of LinesPerBatch rows. The caller takes them one batch at a time through Next. The ring
 * counters, the batch sizes, the end state and any caught exception are shared under m_lock, and
 * m_changed wakes either side when they change. The caller runs Start, then Next until it returns
 * an empty span, then End, then Stop; the destructor also calls Stop.
 */
#include "nntp/COverviewReceiver.h"

#include "nntp/CNNTPClient.h"
#include "text/CAfxRegExpNNTP.h"
#include "text/CTimeEx.h"

#include <charconv>
#include <cstring>
#include <exception>

namespace
{
constexpr size_t MaxFieldLength = 255;

// True only when the whole text is a number: "12a" and "" both fail.
bool ParseNumber(const std::string& text, int64_t& value)
{
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

// A view of at most 255 characters, with nothing copied.
std::string_view Cut(const std::string& text)
{
    return std::string_view(text).substr(0, MaxFieldLength);
}

// The memo's value for key, worked out once: a group's lines repeat a few senders
// and seconds. The memo is emptied when full, so memory stays flat on any group.
template <typename Value, typename Work>
const Value& Remembered(std::unordered_map<std::string, Value>& memo, const std::string& key, Work work)
{
    auto found = memo.find(key);
    if (found != memo.end())
        return found->second;
    // Clearing the whole memo drops every reference handed out earlier, so callers copy a value
    // before they ask for another from the same memo.
    if (memo.size() >= COverviewReceiver::MemoEntries)
        memo.clear();
    return memo.emplace(key, work()).first->second;
}

// True when a whole line already sits in the socket buffer, so reading it will not wait for the
// network.
bool WholeLineBuffered(CNNTPClient& session)
{
    const std::string_view data = session.Socket().Buffered();
    return std::memchr(data.data(), '\n', data.size()) != nullptr;
}
} // namespace

COverviewReceiver::COverviewReceiver(CNNTPClient& session, std::atomic<bool>& halt)
    : m_session(session), m_halt(halt)
{
    // Sized once. Fill then writes into these rows in place, reusing the storage each row already
    // holds.
    for (auto& batch : m_batches)
        batch.resize(LinesPerBatch);
}

COverviewReceiver::~COverviewReceiver()
{
    Stop();
}

void COverviewReceiver::Start()
{
    m_thread = std::thread(&COverviewReceiver::Receive, this);
}

void COverviewReceiver::Stop()
{
    // Never started, or already joined: there is nothing to stop.
    if (!m_thread.joinable())
        return;
    m_halt = true;
    {
        // Notified under the lock, so a receiver that has just checked its wait condition cannot
        // miss the wake-up.
        std::lock_guard<std::mutex> guard(m_lock);
        m_changed.notify_all();
    }
    m_thread.join();
}

std::span<const SOverviewRow> COverviewReceiver::Next()
{
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;)
    {
        // The batch returned by the previous call goes back to the receiver only now, so the span
        // that call returned stays valid until Next is called again.
        if (m_holding)
        {
            m_holding = false;
            m_first = (m_first + 1) % BatchCount;
            --m_filled;
            m_changed.notify_all();
        }
        m_changed.wait(guard, [&] { return m_filled > 0 || m_end != EEnd::Receiving; });
        // Nothing is left to hand out and receiving has ended. A stored exception is raised here,
        // but only after every filled batch has been taken.
        if (m_filled == 0)
        {
            if (m_error)
                std::rethrow_exception(m_error);
            return {};
        }
        m_holding = true;
        // An empty batch, for example one that held only the end line, is skipped: the next pass
        // of the loop gives it back and waits again.
        if (m_sizes[m_first] > 0)
            return std::span<const SOverviewRow>(m_batches[m_first].data(), m_sizes[m_first]);
    }
}

COverviewReceiver::EEnd COverviewReceiver::End()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_end;
}

void COverviewReceiver::Receive()
{
    try
    {
        ReceiveBatches();
    }
    catch (...)
    {
        // Handed to the caller, which raises it where the lines are stored.
        std::lock_guard<std::mutex> guard(m_lock);
        m_error = std::current_exception();
        // NoLine wakes Next, so a waiting caller cannot block forever.
        m_end = EEnd::NoLine;
        m_changed.notify_all();
    }
}

void COverviewReceiver::ReceiveBatches()
{
    EEnd end = EEnd::Receiving;
    while (end == EEnd::Receiving)
    {
        size_t slot = 0;
        {
            std::unique_lock<std::mutex> guard(m_lock);
            // Waits for a free slot, so the receiver stays at most BatchCount batches ahead of the
            // caller.
            m_changed.wait(guard, [&] { return m_filled < BatchCount || m_halt; });
            if (m_halt)
            {
                m_end = EEnd::NoLine;
                m_changed.notify_all();
                return;
            }
            // The first free slot after the filled ones: with m_first 2 and m_filled 1 this is
            // slot 3 modulo BatchCount.
            slot = (m_first + m_filled) % BatchCount;
        }
        // The slot is this thread's alone until it is counted as filled.
        size_t count = 0;
        end = Fill(m_batches[slot], count);
        std::lock_guard<std::mutex> guard(m_lock);
        m_sizes[slot] = count;
        ++m_filled;
        // The end state is published together with its last batch, so Next sees the end only once
        // that batch has been counted.
        m_end = end;
        m_changed.notify_all();
    }
}

COverviewReceiver::EEnd COverviewReceiver::Fill(std::vector<SOverviewRow>& batch, size_t& count)
{
    // A batch goes as soon as the next line is not there yet: a slow server's
    // lines are stored as they come, not when a batch is full.
    while (count < batch.size() && (count == 0 || WholeLineBuffered(m_session)))
    {
        const CNNTPClient::ELine kind = m_session.ReadWholeLine(m_line, 0);
        if (kind == CNNTPClient::ELine::None)
            return EEnd::NoLine;
        SOverviewRow& row = batch[count++];
        // The row is kept only as a marker so that the storing side can log the dropped line.
        if (kind == CNNTPClient::ELine::TooLong)
        {
            row.kind = SOverviewRow::EKind::TooLong;
            continue;
        }
        if (!m_line.empty() && m_line[0] == '.')
        {
            // The row taken for the end line is given back, so it does not count as a row.
            --count;
            return EEnd::EndLine;
        }
        Parse(m_line, row);
    }
    return EEnd::Receiving;
}

void COverviewReceiver::Parse(const std::string& line, SOverviewRow& row)
{
    // One parser and one record per thread, reused across lines instead of being built for every
    // line.
    static thread_local CAfxRegExpNNTP parser;
    static thread_local SOverviewRecord record;
    // Unless the overview fields and the article number both parse, the row stays Unparsed and
    // nothing is stored for it.
    row.kind = SOverviewRow::EKind::Unparsed;
    if (!parser.ParseOverviewLine(line, record) || !ParseNumber(record.number, row.number))
        return;
    row.kind = SOverviewRow::EKind::Row;
    const std::string_view subject = Cut(record.subject);
    // Only the exact prefixes "re: " and "Re: " count as a reply. The subject is cut to 255
    // characters first, so a stripped reply keeps at most 251.
    row.reply = subject.starts_with("re: ") || subject.starts_with("Re: ");
    row.subject.assign(row.reply ? subject.substr(4) : subject);
    const auto& [hasDate, date] = DateOf(record.date);
    row.hasDate = hasDate;
    // Copied at once, because the reference points into the memo.
    row.date.assign(date);
    const auto& [sender, email] = SenderOf(record.from);
    row.sender.assign(sender);
    row.email.assign(email);
    row.messageId.assign(record.messageId);
    // hasLineCount is false when the line-count field is not a whole number.
    row.hasLineCount = ParseNumber(record.lineCount, row.lineCount);
}

// A date that cannot be read leaves the column empty rather than the row out.
const std::pair<bool, std::string>& COverviewReceiver::DateOf(const std::string& date)
{
    return Remembered(m_dates, date,
                      [&]() -> std::pair<bool, std::string>
                      {
                          try
                          {
                              // A date that cannot be read raises an exception, and the {false,
                              // {}} result is remembered as well, so the same text is not parsed
                              // again.
                              return {true, CTimeEx(date, CTimeEx::ModeMoment).FormatSortable()};
                          }
                          catch (const std::exception&)
                          {
                              return {false, {}};
                          }
                      });
}

const std::pair<std::string, std::string>& COverviewReceiver::SenderOf(const std::string& from)
{
    return Remembered(m_senders, from,
                      [&]
                      {
                          static thread_local CAfxRegExpNNTP parser;
                          std::pair<std::string, std::string> parsed;
                          // The sender field is cut to 255 characters before it is parsed and
                          // remembered.
                          parser.ParseSender(Cut(from), parsed.first, parsed.second);
                          return parsed;
                      });
}
