#include "download/CNzbExport.h"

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
    : m_host(std::move(host)), m_newsgroup(std::move(newsgroup)), m_mode(mode), m_hosts(hosts), m_context(context)
{
}

CNzbExport::~CNzbExport()
{
    if (m_session && m_session->IsConnected())
        m_session->Quit();
}

bool CNzbExport::ReadRow(long long id, SRow& row)
{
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
    if (part == 0)
        return {articleId};
    std::vector<long long> ids;
    CAfxDataAccessNNTP store(m_host, m_newsgroup, m_mode);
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
    for (long long id : articleIds)
    {
        SRow row;
        if (!ReadRow(id, row))
        {
            m_skipped.push_back("Article " + std::to_string(id) + ": not stored.");
            continue;
        }
        std::string messageId = CNzbReader::CleanMessageId(row.messageId);
        if (messageId.empty())
            messageId = CNzbReader::CleanMessageId(MessageIdByHead(id));
        if (messageId.empty())
        {
            m_skipped.push_back("Article " + std::to_string(id) + ": no message-id from " + m_host + ".");
            continue;
        }
        int part = 0;
        const std::string key = SeriesKey(parser, row.subject, part);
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
        file.segments.push_back({static_cast<uint64_t>(part), 0, messageId});
        // Zero-based counters ("(0/5)") and rows without one start at segment 1 all the same.
        if (part == 0)
            zeroBased[key] = true;
    }
    for (auto& [key, index] : byKey)
    {
        CNzbFile& file = files[index].file;
        for (CNzbSegment& segment : file.segments)
            segment.number += zeroBased[key] ? 1 : 0;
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

std::string CNzbExport::MessageIdByHead(long long number)
{
    if (!m_session)
        m_session = std::make_unique<CMyNNTP>(m_hosts, m_context);
    int failed = 0;
    if (m_session->OpenNNTPConnection(m_host, m_newsgroup, 0, failed) != NntpCode::Success)
        return {};
    std::string line;
    if (m_session->Send("HEAD " + std::to_string(number) + "\r\n") != 0 ||
        m_session->ReadStatusLine(line, m_session->ReceiveTimeout()) != 221)
        return {};
    std::string messageId;
    for (;;)
    {
        if (m_session->ReadWholeLine(line, m_session->ReceiveTimeout()) != CNNTPClient::ELine::Line)
        {
            m_session->Abandon();
            return {};
        }
        if (line == ".")
            return messageId;
        if (line.size() > 11 && strncasecmp(line.c_str(), "Message-ID:", 11) == 0)
            messageId = line.substr(11);
    }
}

long long CNzbExport::Seconds(const std::string& storedDate)
{
    std::tm moment{};
    std::istringstream text(storedDate);
    text >> std::get_time(&moment, "%Y-%m-%d %H:%M:%S");
    if (text.fail())
        return 0;
    moment.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&moment));
}
