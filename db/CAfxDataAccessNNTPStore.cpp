/*
 * Writes and reads one newsgroup's article database. Article rows hold the downloaded articles,
 * Part rows gather the pieces of a multi-part post under its subject, and PartTree rows list each
 * piece's file. Methods that take a lent connection send their statements through ExecuteOn,
 * QueryOn and Target, so several steps on that connection can share one transaction. Article
 * numbers are bound through NumberValue, and subjects used as Part keys are cut to 255, so lookups
 * and inserts compare the same text. Expiry deletes old rows and the article files in the
 * newsgroup folder. It takes the period from the catalogue through a second object on the same
 * data root.
 */
#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CDbTransaction.h"
#include "db/IExpiryFilter.h"
#include "db/TextRules.h"
#include "text/CTimeEx.h"

#include <unistd.h>

// The article store: rows of Article, Part and PartTree of one article database.

namespace
{
// A missing header gives a static empty string, which stays valid after the call, and never adds
// an entry to the map.
const std::string& Header(const CHeaderMap& headers, const std::string& name)
{
    static const std::string empty;
    auto found = headers.find(name);
    return found == headers.end() ? empty : found->second;
}

// A number placed in a statement unquoted: bound as an integer when it is one,
// else as the text, which then fails or matches nothing as the engine decides.
CSqlValue NumberValue(const std::string& text)
{
    const std::string trimmed = TrimBlanks(text);
    // Under 19 characters, an all-digit text fits in int64_t, so stoll cannot overflow. " 42 "
    // binds as 42 and "-7" as -7. "-" and "12a" stay text, because digits is false for them.
    if (!trimmed.empty() && trimmed.size() < 19)
    {
        size_t at = trimmed[0] == '-' ? 1 : 0;
        bool digits = at < trimmed.size();
        for (; at < trimmed.size(); ++at)
            digits = digits && trimmed[at] >= '0' && trimmed[at] <= '9';
        if (digits)
            return CSqlValue(static_cast<int64_t>(std::stoll(trimmed)));
    }
    return CSqlValue(trimmed);
}

bool StartsWithReply(const std::string& subject)
{
    // Only "re: " and "Re: " match; "RE: " does not, unlike StartsWithReplyAnyCase.
    return subject.size() >= 4 && (subject.compare(0, 4, "re: ") == 0 || subject.compare(0, 4, "Re: ") == 0);
}

bool StartsWithReplyAnyCase(const std::string& subject)
{
    return subject.size() >= 4 && (subject[0] == 'r' || subject[0] == 'R') &&
           (subject[1] == 'e' || subject[1] == 'E') && subject[2] == ':' && subject[3] == ' ';
}

// The first moment that is at least `days` calendar days before now: everything
// earlier has DateDiff('d', moment, now) >= days. Sortable local time.
std::string DayCutoff(int days, std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    // Example: days 3 on the 10th gives the 8th at 00:00, and days 1 gives today's midnight.
    // mktime normalizes a day below 1 into the month before, and tm_isdst -1 lets it pick summer
    // time.
    local.tm_mday -= days - 1;
    local.tm_hour = 0;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_isdst = -1;
    const std::time_t cutoff = std::mktime(&local);
    std::tm normal{};
    // Converting back gives the normalized fields, so the text is a real date.
    localtime_r(&cutoff, &normal);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &normal);
    return text;
}

// The set ID lookup shared by AddPart, GetPartFiles and DeletePartSet.
const char* const PartIdStatement = "select ID from Part where subject = ?";
} // namespace

void CAfxDataAccessNNTP::AddArticle(CHeaderMap& headers, const std::vector<std::string>& attachments,
                                    const std::string& articleNumber, bool updateOnly, CADODatabase* lent)
{
    std::string attachmentText;
    // Each name gets a trailing bar: {"a", "b"} gives "a|b|", and no attachments give an empty
    // text.
    for (const std::string& name : attachments)
        attachmentText += name + "|";
    const CSqlValue number = NumberValue(articleNumber);
    if (updateOnly)
    {
        // Only Attachment changes; an article number with no row changes nothing.
        ExecuteOn(lent, "update [Article] set [Attachment] = ? where ArticleID = ?",
                  {CutText(attachmentText, -1), number});
        return;
    }
    // An article that is already stored is left exactly as it is.
    if (Exists("select ArticleID from Article where ArticleID = ?", {number}))
        return;
    // Local time in the sortable column form.
    const std::string articleDate = CTimeEx(Header(headers, "Date"), CTimeEx::ModeMoment).FormatSortable();
    // The caller's map changes: a missing Lines becomes -1, and Subject and Sender take the
    // cleaned values below.
    if (headers.find("Lines") == headers.end())
        headers["Lines"] = "-1";
    const bool multiPart = Header(headers, "MultiPart") == "1";
    bool reply = false;
    std::string subject = Header(headers, "Subject");
    // One leading prefix is removed and the Re flag set, so "Re: Re: x" is stored as "Re: x".
    if (StartsWithReply(subject))
    {
        reply = true;
        subject.erase(0, 4);
    }
    headers["Subject"] = subject;
    std::string sender = Header(headers, "Sender");
    // Double quotes are removed from the sender before it is stored.
    std::erase(sender, '"');
    headers["Sender"] = sender;
    // The MultiPart header value fills both the MHT and the MultiPart columns.
    Execute("insert into [Article] ([ArticleID], [Subject], [Distribution], [Attachment], [LineCount], "
            "[References], [Sender], [SenderEMail], [MHT], [ArticleDate], [MultiPart], [MessageID], [Re]) "
            "values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {number, CutText(subject, 255), CutText(Header(headers, "Newsgroups"), 255),
             CutText(attachmentText, -1), NumberValue(headers["Lines"]),
             CutText(Header(headers, "References"), 255), CutText(sender, 255),
             CutText(Header(headers, "SenderEMail"), 255), multiPart, articleDate, multiPart,
             CutText(Header(headers, "Message-ID"), -1), reply});
}

void CAfxDataAccessNNTP::SetAttachmentForArticles(const std::vector<std::string>& articleNumbers,
                                                  const std::string& fileName, CADODatabase* lent)
{
    // One commit for the whole series, not one per part.
    CDbTransaction transaction(Target(lent));
    for (const std::string& number : articleNumbers)
        ExecuteOn(lent, "update [Article] set [Attachment] = ? where [ArticleID] = ?",
                  {CutText(fileName + "|", -1), NumberValue(number)});
    transaction.Commit();
}

void CAfxDataAccessNNTP::MarkMultiPart(const std::string& articleNumber, CADODatabase* lent)
{
    ExecuteOn(lent, "update [Article] set [MultiPart] = 1 where [ArticleID] = ?",
              {NumberValue(articleNumber)});
}

bool CAfxDataAccessNNTP::ArticleExists(const std::string& articleNumber, CADODatabase* lent)
{
    auto rows =
        QueryOn(lent, "select ArticleID from Article where ArticleID = ?", {NumberValue(articleNumber)});
    // The recordset comes from the lent connection when one is given and is closed here.
    const bool found = !rows->IsEOF();
    rows->Close();
    return found;
}

void CAfxDataAccessNNTP::UpdateThreadCount(const std::string& articleNumber)
{
    const CSqlValue number = NumberValue(articleNumber);
    Query("select ArticleID, Subject from Article where ArticleID = ?", {number});
    const std::string subject = Recordset().GetString("Subject");
    CloseRecordset();
    // The store already took one "Re: " off a reply, so a reply and its original
    // share the stored subject: count every row of the thread, not only those
    // whose subject carried the prefix twice.
    const std::string whole = CutText(subject, 255);
    // A stored "Re: Foo" gives whole "Re: Foo" and base "Foo", and rows with either subject are
    // counted; a stored "Foo" makes both "Foo".
    const std::string base = StartsWithReplyAnyCase(subject) ? CutText(subject.substr(4), 255) : whole;
    Query("select count(ArticleID) As ArticleCount from Article where Subject = ? Or Subject = ?",
          {whole, base});
    const int count = Recordset().GetInt("ArticleCount");
    CloseRecordset();
    // With more than one match, every matching row gets the count; otherwise only this article
    // gets 1.
    if (count > 1)
        Execute("update Article set ThreadCount = ? where Subject = ? or Subject = ?", {count, whole, base});
    else
        Execute("update Article set ThreadCount = ? where ArticleID = ?", {1, number});
}

bool CAfxDataAccessNNTP::IsZeroBased(const std::string& subject)
{
    // Runs on the object's own connection.
    return IsZeroBasedOn(nullptr, subject);
}

bool CAfxDataAccessNNTP::IsZeroBasedOn(CADODatabase* lent, const std::string& subject)
{
    auto rows = QueryOn(lent, "select ZeroBased from Part where Subject = ?", {CutText(subject, 255)});
    // A subject with no Part row counts as not zero-based.
    const bool zeroBased = !rows->IsEOF() && rows->GetBoolean("ZeroBased");
    rows->Close();
    return zeroBased;
}

bool CAfxDataAccessNNTP::LookupPartSet(const std::string& subject, int& setId, bool& complete,
                                       CADODatabase* lent)
{
    auto rows = QueryOn(lent, "select ID, ZeroBased, ReadCount, TotalCount from Part where subject = ?",
                        {CutText(subject, 255)});
    // The outputs are reset first, so a miss leaves 0 and false.
    setId = 0;
    complete = false;
    if (rows->IsEOF())
        return false;
    setId = rows->GetInt("ID");
    const int total = rows->GetInt("TotalCount");
    const int read = rows->GetInt("ReadCount");
    // A zero-based set announced as N has N + 1 parts.
    complete = rows->GetBoolean("ZeroBased") ? total < read : total == read;
    rows->Close();
    return true;
}

bool CAfxDataAccessNNTP::AddPart(bool zeroBased, const std::string& fileName, int partNumber,
                                 const std::string& subject, int totalCount, std::string& encodingType,
                                 CADODatabase* lent)
{
    // The cut subject is the key for every Part statement below.
    const std::string key = CutText(subject, 255);
    // The lookup, the counters, the PartTree row and the completeness check share one transaction.
    CDbTransaction transaction(Target(lent));
    int setId = 0;
    bool complete = false;
    if (LookupPartSet(subject, setId, complete, lent))
    {
        // Any arriving zero-based part switches the set to zero-based, and nothing switches it
        // back.
        if (!IsZeroBasedOn(lent, subject) && zeroBased)
            ExecuteOn(lent, "update Part set ReadCount = ReadCount + 1, ZeroBased = 1 where subject = ?",
                      {key});
        else
            ExecuteOn(lent, "update Part set ReadCount = ReadCount + 1 where subject = ?", {key});
    }
    else
    {
        // A new set starts with ReadCount 1 for this part, and its ID is then looked up by
        // subject.
        ExecuteOn(lent,
                  "insert into Part (Subject, TotalCount, ReadCount, ZeroBased, EncodingType) values (?, ?, "
                  "?, ?, ?)",
                  {key, totalCount, 1, zeroBased, CutText(encodingType, 255)});
        auto rows = QueryOn(lent, PartIdStatement, {key});
        setId = rows->GetInt("ID");
        rows->Close();
    }
    ExecuteOn(lent, "insert into PartTree (PartID, FileIndex, FileName) values (?, ?, ?)",
              {setId, partNumber, CutText(fileName, -1)});
    // A non-empty encoding replaces the stored one; an empty one keeps it.
    if (!encodingType.empty())
        ExecuteOn(lent, "update Part set EncodingType = ? where subject = ?",
                  {CutText(encodingType, 255), key});
    // Checked again after this part is counted. When the set is complete, encodingType returns the
    // stored encoding and the result is true.
    LookupPartSet(subject, setId, complete, lent);
    if (complete)
    {
        auto rows = QueryOn(lent, "select EncodingType from Part where Subject = ?", {key});
        encodingType = rows->GetString("EncodingType");
        rows->Close();
    }
    transaction.Commit();
    return complete;
}

std::vector<std::string> CAfxDataAccessNNTP::GetPartFiles(const std::string& subject, CADODatabase* lent)
{
    // The set ID comes from the first row with the subject, and the files follow in FileIndex
    // order.
    auto set = QueryOn(lent, PartIdStatement, {CutText(subject, 255)});
    const int setId = set->GetInt("ID");
    set->Close();
    std::vector<std::string> files;
    auto rows =
        QueryOn(lent, "select PartID, FileIndex, FileName from PartTree where PartID = ? order by FileIndex",
                {setId});
    for (; !rows->IsEOF(); rows->MoveNext())
        files.push_back(rows->GetString("FileName"));
    rows->Close();
    return files;
}

void CAfxDataAccessNNTP::DeletePartSet(const std::string& subject, CADODatabase* lent)
{
    auto set = QueryOn(lent, PartIdStatement, {CutText(subject, 255)});
    const bool found = !set->IsEOF();
    const int setId = found ? set->GetInt("ID") : 0;
    set->Close();
    // A missing set on the object's own connection runs nothing.
    if (!found && !lent)
        return;
    CDbTransaction transaction(Target(lent));
    // The Part row and its PartTree rows are deleted in one transaction.
    ExecuteOn(lent, "delete from Part where ID = ?", {setId});
    ExecuteOn(lent, "delete from PartTree where PartID = ?", {setId});
    transaction.Commit();
}

int CAfxDataAccessNNTP::GetExpiryParameters(IExpiryFilter& filter)
{
    // The period and filter come from the newsgroup's category in the catalogue:
    // the article database's own category tables are never filled.
    CAfxDataAccessNNTP catalogue;
    catalogue.SetDataRoot(m_dataRoot);
    CCategoryOptions options;
    // With no category, the period comes from ExpirationDays under the advanced key and the filter
    // stays unset.
    if (!catalogue.GetNewsgroupCategory(m_host, m_newsgroup, options))
        return static_cast<int>(CEditReg().ReadNumber(CEditReg::AdvancedKey(), "ExpirationDays"));
    filter.SetFlags(options.includeSubject, options.includeBody, options.excludeSubject, options.excludeBody);
    // The include and exclude texts hold one word per line.
    filter.SetWords(SplitList(options.includeText, "\r\n"), SplitList(options.excludeText, "\r\n"));
    return options.expiration;
}

void CAfxDataAccessNNTP::ExpireArticles(int days, std::time_t now)
{
    CAfxDataAccessNNTP catalogue;
    catalogue.SetDataRoot(m_dataRoot);
    int serverId = 0;
    // An unknown host expires nothing.
    if (!catalogue.GetHostID(m_host, serverId))
        return;
    const std::string folder = NewsgroupFolder();
    // Files go for articles dated before DayCutoff(days), but rows only before DayCutoff(days +
    // 1). With days 7, files older than six days ago at midnight are removed, and rows older than
    // seven. The dates compare as sortable text.
    const std::string filesBefore = DayCutoff(days, now);
    // Rows are walked as they come, so memory stays flat in the newsgroup's size.
    Query("select a.ArticleID from article AS a where a.ArticleDate < ?", {filesBefore});
    for (; !AtEnd(); Recordset().MoveNext())
    {
        // An article's files are named by its ArticleID in the newsgroup folder, plus the same
        // name with .mht; unlink failures are ignored.
        const std::string path = JoinPath(folder, Recordset().GetString("ArticleID"));
        ::unlink(path.c_str());
        ::unlink((path + ".mht").c_str());
    }
    CloseRecordset();
    // The three deletes commit together, and PartTree goes first because its subquery still needs
    // the Part rows.
    CDbTransaction transaction(*Connection());
    Execute("delete from article where ArticleDate < ?", {DayCutoff(days + 1, now)});
    Execute("delete from PartTree where PartID in (select ID from Part where PostDate < ?)", {filesBefore});
    Execute("delete from Part where PostDate < ?", {filesBefore});
    transaction.Commit();
}

void CAfxDataAccessNNTP::CountArticles(int& total, int& read)
{
    Query("select count(ArticleID) As TotalCount from Article");
    total = Recordset().GetInt("TotalCount");
    // Only rows whose ReadTag is the text '1' count as read.
    Query("select count(ArticleID) As ReadCount from Article where ReadTag = '1'");
    read = Recordset().GetInt("ReadCount");
    CloseRecordset();
}
