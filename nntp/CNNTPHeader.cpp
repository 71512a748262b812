#include "nntp/CNNTPHeader.h"

#include "core/CFunctionHandler.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CDbTransaction.h"
#include "nntp/CNNTPError.h"
#include "text/CAfxRegExpNNTP.h"
#include "text/CTimeEx.h"

#include <charconv>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
constexpr size_t MaxFieldLength = 255;

bool ParseNumber(const std::string& text, long long& value)
{
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size();
}

std::string Cut(const std::string& text)
{
    return text.size() > MaxFieldLength ? text.substr(0, MaxFieldLength) : text;
}

// The Subject column compares without ASCII case.
std::string FoldedSubject(const std::string& subject)
{
    std::string folded = subject;
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

// A date that cannot be read leaves the column empty rather than the row out.
CSqlValue StoredDate(const std::string& date)
{
    try
    {
        return CTimeEx(date, CTimeEx::ModeMoment).FormatSortable();
    }
    catch (const std::exception&)
    {
        return nullptr;
    }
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
                const long long before = CountRows(store);
                result = GetHeader(host, newsgroup, store, newOnly);
                m_storedCounter = static_cast<unsigned>(CountRows(store) - before);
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
    // Room for the table and its indexes of a large group, for this job only:
    // rows are placed without reading the same pages from disk again and again.
    store.Execute("PRAGMA cache_size = -" + std::to_string(CacheKiB));
    // Fewer, larger checkpoints: each one waits for the disk. A watched connection
    // checkpoints from its own commit hook, which this pragma would replace.
    if (!m_listener)
        store.Execute("PRAGMA wal_autocheckpoint = " + std::to_string(CheckpointPages));
    // Rows stored before a failure or a cancel stay: each block is committed.
    auto transaction = std::make_unique<CDbTransaction>(*store.Connection());
    int inBlock = 0;
    int result = NntpCode::Success;
    for (;;)
    {
        ELine kind = ReadWholeLine(line, 0);
        if (kind == ELine::None)
        {
            result = IsAborted() ? NntpCode::Aborted : NntpCode::ConnectTerminated;
            break;
        }
        if (kind == ELine::TooLong)
        {
            Log("An overview line longer than " + std::to_string(MaxLineLength) + " bytes was dropped.");
            continue;
        }
        if (!line.empty() && line[0] == '.')
            break;
        StoreLine(store, line);
        if (++inBlock == LinesPerTransaction)
        {
            UpdateThreadCounts(store);
            transaction->Commit();
            transaction = std::make_unique<CDbTransaction>(*store.Connection());
            inBlock = 0;
        }
        if (!OnHeader() || IsAborted())
        {
            m_socket.Drain();
            result = NntpCode::Aborted;
            break;
        }
    }
    UpdateThreadCounts(store);
    transaction->Commit();
    return OnError(result);
}

// False when the line held no overview record; such a line stores nothing.
bool CNNTPHeader::StoreLine(CAfxDataAccessNNTP& store, const std::string& line)
{
    static thread_local CAfxRegExpNNTP parser;
    SOverviewRecord record;
    long long number = 0;
    if (!parser.ParseOverviewLine(line, record) || !ParseNumber(record.number, number))
        return false;
    std::string subject = Cut(record.subject);
    bool reply = subject.rfind("re: ", 0) == 0 || subject.rfind("Re: ", 0) == 0;
    if (reply)
        subject.erase(0, 4);
    const auto& [sender, email] = SenderOf(record.from);
    long long lines = 0;
    CSqlValue lineCount =
        ParseNumber(record.lineCount, lines) ? CSqlValue(static_cast<int64_t>(lines)) : CSqlValue();
    // A row of a thread whose count is still pending must not be counted by the
    // reply before it: that reply's count is stored first, as it always was.
    if (!reply && !m_pendingThreads.empty())
    {
        auto pending = m_pendingThreads.find(FoldedSubject(subject));
        if (pending != m_pendingThreads.end())
        {
            UpdateThreadCount(store, pending->second);
            m_pendingThreads.erase(pending);
        }
    }
    // The newest stored article comes again in new-only mode: the repeat is skipped.
    store.Execute("insert or ignore into Article (ArticleID, Subject, Re, ArticleDate, Sender, SenderEMail, "
                  "Distribution, LineCount) values (?, ?, ?, ?, ?, ?, ?, ?)",
                  {static_cast<int64_t>(number), subject, reply ? 1 : 0, DateOf(record.date), sender, email,
                   record.messageId, lineCount});
    if (reply)
        m_pendingThreads.try_emplace(FoldedSubject(subject), std::move(subject));
    return true;
}

const CSqlValue& CNNTPHeader::DateOf(const std::string& date)
{
    auto found = m_dates.find(date);
    if (found != m_dates.end())
        return found->second;
    if (m_dates.size() >= MemoEntries)
        m_dates.clear();
    return m_dates.emplace(date, StoredDate(date)).first->second;
}

const std::pair<std::string, std::string>& CNNTPHeader::SenderOf(const std::string& from)
{
    auto found = m_senders.find(from);
    if (found != m_senders.end())
        return found->second;
    if (m_senders.size() >= MemoEntries)
        m_senders.clear();
    static thread_local CAfxRegExpNNTP parser;
    std::pair<std::string, std::string> parsed;
    parser.ParseSender(Cut(from), parsed.first, parsed.second);
    return m_senders.emplace(from, std::move(parsed)).first->second;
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
