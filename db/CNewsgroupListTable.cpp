/*
 * Runs the newsgroup picker's count and pages against the catalogue. SetHost looks up the server's
 * ID, and the setters change the filter, the subscribed flag and the direction. Count and Page
 * each build one statement from Where and Params, which must agree placeholder by placeholder in
 * the order server, pattern, last name, last ID; Page adds the row limit at the end. With no known
 * server, Count returns 0 and Page returns no names, without asking the database.
 */
#include "db/CNewsgroupListTable.h"

#include "db/CNewsSchema.h"
#include "db/CStatement.h"
#include "db/TextRules.h"

CNewsgroupListTable::CNewsgroupListTable(const std::string& cataloguePath)
    : m_database(std::make_shared<CADODatabase>())
{
    m_database->Open(cataloguePath);
    // A read-only or busy catalogue still lists; only the subscribed pages are slower.
    CNewsSchema::EnsureNewsgroupListIndex(m_database->Handle());
}

bool CNewsgroupListTable::SetHost(const std::string& host)
{
    // Cleared first, so a host the catalogue lacks leaves no earlier server's list behind.
    m_serverId.reset();
    CStatement reader(*m_database, "select ID from host where host.host = ?", {CutText(host, -1)});
    if (reader.Next())
        m_serverId = reader.Integer(0);
    return m_serverId.has_value();
}

void CNewsgroupListTable::SetFilter(const std::string& text)
{
    m_filter = text;
}

void CNewsgroupListTable::SetSubscribedOnly(bool on)
{
    m_subscribedOnly = on;
}

void CNewsgroupListTable::SetDescending(bool descending)
{
    m_descending = descending;
}

std::string CNewsgroupListTable::LikePattern(const std::string& text)
{
    std::string pattern = "%";
    // Each %, _ or backslash gets a backslash before it so that it matches itself; "a_b" becomes
    // "%a\_b%", and the outer % signs let the text sit anywhere in the name.
    for (char c : text)
    {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

std::string CNewsgroupListTable::Where(bool after) const
{
    std::string where = " where news.ServerID = ?";
    if (m_subscribedOnly)
        where += " and news.subscribed = 1";
    if (!m_filter.empty())
        where += " and news.News_Group like ? escape '\\'";
    // Compares name and ID as a pair, so rows with equal names are still split at the exact row
    // shown last; the ID breaks ties the same way the order by does.
    if (after)
        where += m_descending ? " and (news.News_Group, news.ID) < (?, ?)"
                              : " and (news.News_Group, news.ID) > (?, ?)";
    return where;
}

CSqlParams CNewsgroupListTable::Params(const std::optional<CName>& after) const
{
    CSqlParams params{*m_serverId};
    if (!m_filter.empty())
        params.emplace_back(LikePattern(m_filter));
    if (after)
    {
        params.emplace_back(after->name);
        params.emplace_back(after->id);
    }
    return params;
}

int64_t CNewsgroupListTable::Count()
{
    if (!m_serverId)
        return 0;
    CStatement reader(*m_database, "select count(*) from news" + Where(false), Params(std::nullopt));
    return reader.Next() ? reader.Integer(0) : 0;
}

std::vector<CNewsgroupListTable::CName> CNewsgroupListTable::Page(const std::optional<CName>& after, int rows)
{
    std::vector<CName> names;
    if (!m_serverId || rows <= 0)
        return names;
    const char* const direction = m_descending ? " DESC" : "";
    CSqlParams params = Params(after);
    params.emplace_back(rows);
    CStatement reader(*m_database,
                      "select news.ID, news.News_Group from news" + Where(after.has_value()) +
                          " order by news.News_Group" + direction + ", news.ID" + direction + " limit ?",
                      params);
    while (reader.Next())
        names.push_back({reader.Integer(0), reader.Text(1)});
    return names;
}
