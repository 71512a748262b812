/*
 * Builds NZB file entries from stored article rows. Rows are read from the article database and
 * grouped by their subject with the part counter removed, and each group becomes one file whose
 * segments are the rows' part numbers. Message-ids missing from rows, and the segment sizes, come
 * from one NNTP session that Connect opens on first need and keeps: first XOVER over runs of close
 * article numbers, then HEAD for any article the overview did not list. After one failed
 * connection nothing more is asked, so sizes stay 0, and rows with no stored message-id go to
 * m_skipped.
 */
#include "download/CNzbExport.h"

#include "core/TextTools.h"
#include "db/CAfxDataAccessNNTP.h"
#include "download/CNzbReader.h"
#include "nntp/CMyNNTP.h"
#include "nntp/CNNTPError.h"
#include "text/CAfxRegExpNNTP.h"

#include <algorithm>
#include <ctime>
#include <iomanip>
#include <map>
#include <sstream>
#include <strings.h>

namespace
{
// The subject without its part counter, and the counter's part number (0 without one).
std::string SeriesKey(CAfxRegExpNNTP& parser, const std::string& subject, int& part)
{
    // Without a recognized counter the whole subject is the key and part stays 0; otherwise the
    // counter pattern is removed from a copy.
    int total = 0;
    part = 0;
    if (!parser.ParsePartNumbers(subject, part, total))
        return subject;
    std::string key = subject;
    parser.Replace(key, CAfxRegExpNNTP::kPartNumberPattern, "", true, false);
    return key;
}
} // namespace

CNzbExport::CNzbExport(std::string host, std::string newsgroup, int mode, IHostSource& hosts,
                       const CEngineContext& context)
    : m_host(std::move(host)), m_newsgroup(std::move(newsgroup)), m_mode(mode), m_hosts(hosts),
      m_context(context)
{
}

CNzbExport::~CNzbExport()
{
    // Only a session that exists and is still connected gets QUIT.
    if (m_session && m_session->IsConnected())
        m_session->Quit();
}

bool CNzbExport::ReadRow(long long id, SRow& row)
{
    // Each lookup opens its own store for this host, group and mode.
    CAfxDataAccessNNTP store(m_host, m_newsgroup, m_mode);
    store.Query("select ArticleID, Subject, Sender, SenderEMail, MessageID, ArticleDate from Article "
                "where ArticleID = ?",
                {static_cast<int64_t>(id)});
    CADORecordset& rows = store.Recordset();
    const bool found = !rows.IsEOF();
    if (found)
    {
        row.id = id;
        row.subject = rows.GetString("Subject");
        const std::string email = rows.GetString("SenderEMail");
        // The sender becomes "name <email>" when an e-mail is stored, or the bare name otherwise.
        row.sender = email.empty() ? rows.GetString("Sender") : rows.GetString("Sender") + " <" + email + ">";
        row.messageId = rows.GetString("MessageID");
        row.date = rows.GetString("ArticleDate");
    }
    store.CloseRecordset();
    return found;
}

std::vector<long long> CNzbExport::SeriesOf(long long articleId)
{
    SRow row;
    if (!ReadRow(articleId, row))
        return {};
    CAfxRegExpNNTP parser;
    int part = 0;
    const std::string key = SeriesKey(parser, row.subject, part);
    // A subject without a counter makes a series of one.
    if (part == 0)
        return {articleId};
    std::vector<long long> ids;
    CAfxDataAccessNNTP store(m_host, m_newsgroup, m_mode);
    // Every row of the group is scanned and its subject parsed again. A row joins only when its
    // key matches and its counter gives a part above 0.
    store.Query("select ArticleID, Subject from Article order by ArticleID");
    for (CADORecordset& rows = store.Recordset(); !rows.IsEOF(); rows.MoveNext())
    {
        int other = 0;
        if (SeriesKey(parser, rows.GetString("Subject"), other) == key && other > 0)
            ids.push_back(rows.GetInt("ArticleID"));
    }
    store.CloseRecordset();
    return ids;
}

std::vector<CNzbWriter::SFile> CNzbExport::Collect(const std::vector<long long>& articleIds)
{
    CAfxRegExpNNTP parser;
    std::vector<CNzbWriter::SFile> files;
    std::map<std::string, size_t> byKey;
    std::map<std::string, bool> zeroBased;
    std::vector<SRow> rows;
    for (long long id : articleIds)
    {
        SRow row;
        // Ids missing from the database are logged as skipped and go no further.
        if (ReadRow(id, row))
            rows.push_back(std::move(row));
        else
            m_skipped.push_back("Article " + std::to_string(id) + ": not stored.");
    }
    std::vector<long long> numbers;
    for (const SRow& row : rows)
        numbers.push_back(row.id);
    // One overview pass covers all stored rows; rows it does not list fall back to HEAD one at a
    // time below.
    const std::map<long long, SFacts> overview = Overview(numbers);
    for (const SRow& row : rows)
    {
        auto listed = overview.find(row.id);
        SFacts facts = listed != overview.end() ? listed->second : ByHead(row.id);
        // The stored message-id wins; the server's is used only when the stored one cleans to
        // empty.
        std::string messageId = CNzbReader::CleanMessageId(row.messageId);
        if (messageId.empty())
            messageId = CNzbReader::CleanMessageId(facts.messageId);
        if (messageId.empty())
        {
            m_skipped.push_back("Article " + std::to_string(row.id) + ": no message-id from " + m_host + ".");
            continue;
        }
        int part = 0;
        const std::string key = SeriesKey(parser, row.subject, part);
        // The first row of each key creates the file with its subject, poster, group and date;
        // later rows only add segments.
        auto [at, added] = byKey.emplace(key, files.size());
        if (added)
        {
            CNzbWriter::SFile file;
            file.file.subject = row.subject;
            file.file.poster = row.sender;
            file.file.groups = {m_newsgroup};
            file.date = Seconds(row.date);
            files.push_back(std::move(file));
        }
        CNzbFile& file = files[at->second].file;
        file.segments.push_back({static_cast<uint64_t>(part), facts.bytes, messageId});
        // Zero-based counters ("(0/5)") and rows without one start at segment 1 all the same.
        if (part == 0)
            zeroBased[key] = true;
    }
    // Renumbering, sorting and removing duplicates wait until every row is in, because a part 0
    // may come after other parts.
    for (auto& [key, index] : byKey)
    {
        CNzbFile& file = files[index].file;
        for (CNzbSegment& segment : file.segments)
            segment.number += zeroBased[key] ? 1 : 0;
        // The sort is stable, so among duplicate numbers unique keeps the one that came first in
        // articleIds order.
        std::stable_sort(file.segments.begin(), file.segments.end(),
                         [](const CNzbSegment& a, const CNzbSegment& b) { return a.number < b.number; });
        // A part stored twice is listed once.
        file.segments.erase(std::unique(file.segments.begin(), file.segments.end(),
                                        [](const CNzbSegment& a, const CNzbSegment& b)
                                        { return a.number == b.number; }),
                            file.segments.end());
    }
    return files;
}

bool CNzbExport::Connect()
{
    // Once marked unreachable, this export tries no further connection.
    if (m_unreachable)
        return false;
    if (!m_session)
        m_session = std::make_unique<CMyNNTP>(m_hosts, m_context);
    int failed = 0;
    // One failed connection is enough: every later row would wait for the same time-outs.
    m_unreachable = m_session->OpenNNTPConnection(m_host, m_newsgroup, 0, failed) != NntpCode::Success;
    return !m_unreachable;
}

std::map<long long, CNzbExport::SFacts> CNzbExport::Overview(std::vector<long long> numbers)
{
    std::map<long long, SFacts> facts;
    // Sorting and removing duplicates let runs be found from the gaps between neighbours.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    if (numbers.empty() || !Connect())
        return facts;
    // One command per run of numbers; a wide gap would list many articles nobody chose.
    constexpr long long MaxGap = 256;
    size_t first = 0;
    // i runs one past the end so that the last run is flushed. For example, 10, 12, 300, 900 gives
    // the ranges 10-12, 300-300 and 900-900, since 288 and 600 exceed MaxGap.
    for (size_t i = 1; i <= numbers.size(); ++i)
    {
        if (i < numbers.size() && numbers[i] - numbers[i - 1] <= MaxGap)
            continue;
        ReadOverview(numbers[first], numbers[i - 1], facts);
        first = i;
    }
    return facts;
}

void CNzbExport::ReadOverview(long long first, long long last, std::map<long long, SFacts>& facts)
{
    std::string line;
    // A send failure or any status but 224 adds nothing, and those articles fall back to HEAD.
    if (!Connect() ||
        m_session->Send("XOVER " + std::to_string(first) + "-" + std::to_string(last) + "\r\n") != 0 ||
        m_session->ReadStatusLine(line, m_session->ReceiveTimeout()) != 224)
        return;
    CAfxRegExpNNTP parser;
    for (;;)
    {
        const CNNTPClient::ELine got = m_session->ReadWholeLine(line, m_session->ReceiveTimeout());
        if (got == CNNTPClient::ELine::None)
        {
            // With no line, the listing broke off: the session is abandoned, and the facts read so
            // far are kept.
            m_session->Abandon();
            return;
        }
        // An over-long line is dropped, so its article falls back to HEAD.
        if (got == CNNTPClient::ELine::TooLong)
            continue;
        if (line == ".")
            return;
        SOverviewRecord record;
        if (line.starts_with(".."))
            line.erase(0, 1);
        if (!parser.ParseOverviewLine(line, record))
            continue;
        // Entries are keyed by the overview's own number, so articles between the chosen ones may
        // be added; Collect simply never looks them up.
        const long long number = CAfxRegExpNNTP::LeadingNumber(record.number);
        facts[number] = {record.messageId,
                         static_cast<uint64_t>(CAfxRegExpNNTP::LeadingNumber(record.byteCount))};
    }
}

CNzbExport::SFacts CNzbExport::ByHead(long long number)
{
    SFacts facts;
    std::string line;
    // Any status but 221 gives empty facts.
    if (!Connect() || m_session->Send("HEAD " + std::to_string(number) + "\r\n") != 0 ||
        m_session->ReadStatusLine(line, m_session->ReceiveTimeout()) != 221)
        return facts;
    for (;;)
    {
        // A lost or over-long line abandons the session and drops the partial facts.
        if (m_session->ReadWholeLine(line, m_session->ReceiveTimeout()) != CNNTPClient::ELine::Line)
        {
            m_session->Abandon();
            return {};
        }
        if (line == ".")
            return facts;
        // Header names are compared case-insensitively; the value keeps everything after the
        // colon, and Collect cleans it.
        if (line.size() > 11 && strncasecmp(line.c_str(), "Message-ID:", 11) == 0)
            facts.messageId = line.substr(11);
        else if (line.size() > 6 && strncasecmp(line.c_str(), "Bytes:", 6) == 0)
            facts.bytes =
                static_cast<uint64_t>(CAfxRegExpNNTP::LeadingNumber(Trim(std::string_view(line).substr(6))));
    }
}

long long CNzbExport::Seconds(const std::string& storedDate)
{
    std::tm moment{};
    std::istringstream text(storedDate);
    // Parsed as local time; a date not in the YYYY-MM-DD HH:MM:SS form gives 0.
    text >> std::get_time(&moment, "%Y-%m-%d %H:%M:%S");
    if (text.fail())
        return 0;
    // A tm_isdst of -1 lets mktime decide on daylight saving.
    moment.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&moment));
}
