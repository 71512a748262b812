/*
 * Keeps the catalogue's Category and news rows. Categories belong to a server, and news rows form
 * a server's newsgroup list. Subscribing sets a news row's subscribed flag and links it to a
 * category. Methods that resolve the host through GetHostID do nothing when the host is unknown,
 * while the others join the host table by name. Result sets are read to the end and closed through
 * ReadColumn, or read one row at a time through ReadFilterColumns. SaveSubscriptions and
 * RestoreSubscriptions carry subscriptions as parallel vectors of newsgroup names and category
 * IDs.
 */
#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/TextRules.h"

// Categories, newsgroups and subscriptions of the catalogue.

namespace
{
// The order matches AddCategory's columns after the server ID it puts in front. It also matches
// UpdateCategory's set list, which is followed by the server ID and the old name. Flags are bound
// as 1 or 0.
CSqlParams CategoryValues(const CCategoryOptions& options)
{
    return {CutText(options.name, -1),
            options.autoExpire,
            options.expiration,
            options.autoScan ? 1 : 0,
            CutText(options.includeText, -1),
            CutText(options.excludeText, -1),
            options.includeSubject ? 1 : 0,
            options.includeBody ? 1 : 0,
            options.excludeSubject ? 1 : 0,
            options.excludeBody ? 1 : 0};
}

// Reads the recordset the caller just opened, to its end, and closes it; an empty result gives an
// empty vector.
std::vector<std::string> ReadColumn(CAfxDataAccess& data, const std::string& column)
{
    std::vector<std::string> values;
    for (; !data.AtEnd(); data.Recordset().MoveNext())
        values.push_back(data.Recordset().GetString(column));
    data.CloseRecordset();
    return values;
}
} // namespace

std::vector<std::string> CAfxDataAccessNNTP::ListCategories(const std::string& host)
{
    // An unknown host gives an empty list; the names are sorted.
    Query("select Category from Host, Category where Host.Host = ? and Host.id = Category.ServerID "
          "order by Category",
          {CutText(host, -1)});
    return ReadColumn(*this, "Category");
}

namespace
{
// The six filter columns of a Category row.
void ReadFilterColumns(CADORecordset& row, CCategoryFilter& filter)
{
    filter.includeText = row.GetString("IncludeText");
    filter.excludeText = row.GetString("ExcludeText");
    filter.includeSubject = row.GetBoolean("IncludeSubject");
    filter.includeBody = row.GetBoolean("IncludeBody");
    filter.excludeSubject = row.GetBoolean("ExcludeSubject");
    filter.excludeBody = row.GetBoolean("ExcludeBody");
}
} // namespace

void CAfxDataAccessNNTP::AddCategory(const std::string& host, const CCategoryOptions& options)
{
    // An unknown host writes nothing and raises nothing.
    int serverId = 0;
    if (!GetHostID(host, serverId))
        return;
    CSqlParams values = CategoryValues(options);
    values.insert(values.begin(), serverId);
    // No duplicate check is made here, unlike the rename check in UpdateCategory.
    Execute("insert into Category ([ServerID], [Category], [AutoExpire], [Expiration], [AutoScan], "
            "[IncludeText], "
            "[ExcludeText], [IncludeSubject], [IncludeBody], [ExcludeSubject], [ExcludeBody]) "
            "select ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?",
            values);
}

void CAfxDataAccessNNTP::GetCategory(const std::string& host, const std::string& category,
                                     CCategoryOptions& options)
{
    int serverId = 0;
    if (!GetHostID(host, serverId))
        return;
    long count = 0;
    // An unmatched category leaves options untouched.
    if (!Query("select * from category where ServerID = ? and [Category] = ?",
               {serverId, CutText(category, -1)}, count))
        return;
    CADORecordset& row = Recordset();
    // Only Expiration, AutoScan and the filter columns are read; name and autoExpire keep their
    // values.
    options.expiration = row.GetInt("Expiration");
    options.autoScan = row.GetBoolean("AutoScan");
    ReadFilterColumns(row, options);
    CloseRecordset();
}

void CAfxDataAccessNNTP::UpdateCategory(const std::string& host, const std::string& oldName,
                                        const CCategoryOptions& options)
{
    // Raises before any statement runs.
    if (host.empty() || options.name.empty())
        RaiseError("Server or Category is blank");
    int serverId = 0;
    const bool hostFound = GetHostID(host, serverId);
    // The duplicate check runs only on a rename and only for a known host; an unknown host reaches
    // the return below without any change.
    if (options.name != oldName && hostFound)
    {
        long count = 0;
        // Query is true when a row with the new name already exists for this server, and the
        // recordset is closed either way.
        const bool duplicate = Query("select id from Category where [Category] = ? and [ServerID] = ?",
                                     {CutText(options.name, -1), serverId}, count);
        CloseRecordset();
        if (duplicate)
            RaiseError("Duplicate category name " + options.name + " found");
    }
    if (!hostFound)
        return;
    // The where clause uses the old name, so the row is found even while it is being renamed.
    CSqlParams values = CategoryValues(options);
    values.push_back(serverId);
    values.push_back(CutText(oldName, -1));
    Execute("update Category set [Category] = ?, [AutoExpire] = ?, [Expiration] = ?, [AutoScan] = ?, "
            "[IncludeText] = ?, [ExcludeText] = ?, [IncludeSubject] = ?, [IncludeBody] = ?, [ExcludeSubject] "
            "= ?, "
            "[ExcludeBody] = ? where [serverid] = ? and [Category] = ?",
            values);
}

int CAfxDataAccessNNTP::DeleteCategory(const std::string& host, const std::string& category)
{
    int serverId = 0;
    // Returns 0 only for an unknown host; a category that matches no row still gives 1.
    if (!GetHostID(host, serverId))
        return 0;
    Execute("delete from Category where ServerID = ? and category.category = ?",
            {serverId, CutText(category, -1)});
    return 1;
}

void CAfxDataAccessNNTP::AddNewsgroup(int serverId, const std::string& newsgroup)
{
    // The row has no duplicate check, and its subscribed and CategoryID columns get the table's
    // defaults.
    Execute("insert into news (ServerID, News_Group) values (?, ?)", {serverId, CutText(newsgroup, -1)});
}

std::vector<std::string> CAfxDataAccessNNTP::ListNewsgroups(const std::string& host)
{
    // No order is asked for, so the names come as the engine returns them.
    Query("select news_group from host, news where host.id = news.serverid and host.host = ?",
          {CutText(host, -1)});
    return ReadColumn(*this, "news_group");
}

int CAfxDataAccessNNTP::CountNewsgroups(const std::string& host)
{
    // count(*) gives one row even for an unknown host, and Total is then 0.
    Query("select count(*) as Total from host, news where host.id = news.serverid and host.host = ?",
          {CutText(host, -1)});
    const int total = Recordset().GetInt("Total");
    CloseRecordset();
    return total;
}

std::vector<std::string> CAfxDataAccessNNTP::ListSubscribedNewsgroups(const std::string& host,
                                                                      const std::string& category)
{
    // Only subscribed rows whose category belongs to the named host and category are listed,
    // sorted by newsgroup name.
    Query("select news.id, host.host as host, category.category as category, news.news_group as newsgroup "
          "from news, host, category where host.id = category.serverid and news.categoryid = category.id "
          "and subscribed = 1 and host.host = ? and category.category = ? "
          "order by host, category.category, news.news_group",
          {CutText(host, -1), CutText(category, -1)});
    return ReadColumn(*this, "newsgroup");
}

std::vector<CScanStruct> CAfxDataAccessNNTP::ListAutoscanJobs()
{
    std::vector<CScanStruct> jobs;
    // Jobs cover all hosts: every subscribed newsgroup in a category with AutoScan set, as a host
    // and newsgroup pair.
    Query("select news.id, host.host as host, category.category as category, news.news_group as newsgroup "
          "from news, host, category where host.id = category.serverid and news.categoryid = category.id "
          "and subscribed = 1 and category.autoscan = 1 order by host, category.category");
    for (; !AtEnd(); Recordset().MoveNext())
        jobs.push_back({Recordset().GetString("host"), Recordset().GetString("newsgroup")});
    CloseRecordset();
    return jobs;
}

namespace
{
// Used by both IsSubscribed and IsSubscribedStrict, so the two answer the same question.
const char* const SubscribedStatement = "select News_Group from news, host where host.host = ? and "
                                        "host.id = news.serverid and news.news_group = ? and subscribed = 1";
}

bool CAfxDataAccessNNTP::IsSubscribed(const std::string& newsgroup, const std::string& host)
{
    return Exists(SubscribedStatement, {CutText(host, -1), CutText(newsgroup, -1)});
}

bool CAfxDataAccessNNTP::IsSubscribedStrict(const std::string& newsgroup, const std::string& host)
{
    long count = 0;
    const bool found = Query(SubscribedStatement, {CutText(host, -1), CutText(newsgroup, -1)}, count);
    CloseRecordset();
    return found;
}

void CAfxDataAccessNNTP::Subscribe(const std::string& category, const std::string& host,
                                   const std::string& newsgroup)
{
    // The category's ID and its server's ID come from one row of the category and host join.
    Query("select category.ID as CategoryID, category.serverid AS ServerID from category, host "
          "where category.serverid = host.id and host.host = ? and category.category = ?",
          {CutText(host, -1), CutText(category, -1)});
    const int categoryId = Recordset().GetInt("CategoryID");
    const int serverId = Recordset().GetInt("ServerID");
    CloseRecordset();
    // The name is compared as it is, untrimmed.
    Execute("update news set [subscribed] = 1, [CategoryID] = ? where ServerID = ? and [news_group] = ?",
            {categoryId, serverId, newsgroup});
}

void CAfxDataAccessNNTP::SubscribeAll(const std::string& category, const std::vector<std::string>& newsgroups,
                                      const std::string& host)
{
    // Each newsgroup repeats the category lookup.
    for (const std::string& newsgroup : newsgroups)
        Subscribe(category, host, newsgroup);
}

void CAfxDataAccessNNTP::Unsubscribe(const std::string& host, const std::string& newsgroup)
{
    int serverId = 0;
    if (!GetHostID(host, serverId))
        return;
    // CategoryID goes back to 0 along with the flag, so GetNewsgroupCategory no longer finds a
    // category for the newsgroup.
    Execute("update news set subscribed = 0, categoryid = 0 where serverid = ? and news_group = ?",
            {serverId, CutText(newsgroup, -1)});
}

void CAfxDataAccessNNTP::SaveSubscriptions(const std::string& host, std::vector<std::string>& newsgroups,
                                           std::vector<std::string>& categoryIds)
{
    // Appends to the caller's vectors without clearing them; a name and its category ID share an
    // index, and the ID is read as text.
    Query("select news_group, categoryid from news, host where host.id = news.serverid and host.host = ? "
          "and news.subscribed = 1",
          {CutText(host, -1)});
    for (; !AtEnd(); Recordset().MoveNext())
    {
        newsgroups.push_back(Recordset().GetString("news_group"));
        categoryIds.push_back(Recordset().GetString("categoryid"));
    }
    CloseRecordset();
}

void CAfxDataAccessNNTP::DeleteNewsgroupsOfServer(int serverId)
{
    // All of the server's newsgroup rows go, subscriptions included; SaveSubscriptions and
    // RestoreSubscriptions keep them as name and ID pairs.
    Execute("delete from news where news.serverid = ?", {serverId});
}

void CAfxDataAccessNNTP::RestoreSubscriptions(const std::string& host,
                                              const std::vector<std::string>& newsgroups,
                                              const std::vector<std::string>& categoryIds)
{
    int serverId = 0;
    // An unknown host or an empty name list runs no statement.
    if (!GetHostID(host, serverId) || newsgroups.empty())
        return;
    // Names and IDs pair by index, and entries beyond the shorter vector are ignored. The ID is
    // bound as trimmed text, and a name with no news row updates nothing.
    for (size_t i = 0; i < newsgroups.size() && i < categoryIds.size(); ++i)
        Execute("update news set subscribed = 1, categoryid = ? where news.serverid = ? and news_group = ?",
                {TrimBlanks(categoryIds[i]), serverId, CutText(newsgroups[i], -1)});
}

void CAfxDataAccessNNTP::GetCategoryFilter(const std::string& host, const std::string& newsgroup,
                                           CCategoryFilter& filter)
{
    Query("select IncludeText, ExcludeText, IncludeSubject, IncludeBody, ExcludeSubject, ExcludeBody "
          "from Category, News, Host where news.CategoryID = Category.ID and news.ServerID = Host.ID "
          "and Host.Host = ? and News.News_Group = ?",
          {CutText(host, -1), CutText(newsgroup, -1)});
    CADORecordset& row = Recordset();
    // The filter columns come from the category linked to the newsgroup's news row.
    ReadFilterColumns(row, filter);
    CloseRecordset();
}

bool CAfxDataAccessNNTP::FindUnknownNewsgroup(const std::string& host, const std::string& newsgroups,
                                              std::string& unknown)
{
    // Names may be split by spaces, commas or semicolons. The first unknown one is returned in
    // unknown with false; if every name is known, or there are none, the result is true.
    for (const std::string& name : SplitList(newsgroups, " ,;"))
    {
        if (!Exists("select news.news_group from news, host where host.id = news.serverid and host.host = ? "
                    "and news.news_group = ?",
                    {CutText(host, -1), CutText(name, -1)}))
        {
            unknown = name;
            return false;
        }
    }
    return true;
}

bool CAfxDataAccessNNTP::GetNewsgroupCategory(const std::string& host, const std::string& newsgroup,
                                              CCategoryOptions& options)
{
    long count = 0;
    if (!Query("select c.Category, c.Expiration, c.IncludeSubject, c.IncludeBody, c.IncludeText, "
               "c.ExcludeSubject, c.ExcludeBody, c.ExcludeText from Category c, news n, Host h "
               "where c.ID = n.CategoryID and n.ServerID = h.ID and h.Host = ? and n.News_Group = ?",
               {CutText(host, -1), CutText(newsgroup, -1)}, count))
    {
        // False covers a newsgroup with no linked category too, for example after Unsubscribe sets
        // CategoryID to 0.
        CloseRecordset();
        return false;
    }
    CADORecordset& row = Recordset();
    // autoScan and autoExpire are not selected and keep their values.
    options.name = row.GetString("Category");
    options.expiration = row.GetInt("Expiration");
    ReadFilterColumns(row, options);
    CloseRecordset();
    return true;
}
