/*
 * Splits a query text at its first " WHERE " and at the first " ORDER BY " after that. Both are
 * found in an upper-cased copy, but the parts are cut from the text as written. Build puts the
 * parts back together.
 */
#include "db/CQueryParts.h"

#include <algorithm>
#include <cctype>

namespace
{
std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}
} // namespace

CQueryParts::CQueryParts(const std::string& text)
{
    const std::string query = Trimmed(text);
    const std::string upper = Upper(query);
    const size_t where = upper.find(" WHERE ");
    // The search starts at the WHERE, so the order part always follows the where part; with no
    // WHERE it starts at 0.
    const size_t order = upper.find(" ORDER BY ", where == std::string::npos ? 0 : where);
    const size_t selectEnd = std::min(where, order);
    m_select = query.substr(0, selectEnd);
    if (where != std::string::npos)
    {
        // 7 and 10 are the lengths of " WHERE " and " ORDER BY ", spaces included.
        const size_t from = where + 7;
        m_where = Trimmed(query.substr(from, order == std::string::npos ? std::string::npos : order - from));
    }
    if (order != std::string::npos)
        m_order = Trimmed(query.substr(order + 10));
    // A closing ";" is dropped from whichever part ends the text, so Build can add its own.
    if (!m_order.empty() && m_order.back() == ';')
        m_order = Trimmed(m_order.substr(0, m_order.size() - 1));
    else if (m_order.empty() && !m_where.empty() && m_where.back() == ';')
        m_where = Trimmed(m_where.substr(0, m_where.size() - 1));
}

std::string CQueryParts::Build(bool withEnd) const
{
    std::string statement = m_select;
    if (!m_where.empty())
        statement += " WHERE " + m_where;
    if (!m_order.empty())
        statement += " ORDER BY " + m_order;
    if (withEnd)
        statement += ";";
    return statement;
}

std::string CQueryParts::WhereWith(const std::string& more) const
{
    if (m_where.empty())
        return more;
    if (more.empty())
        return m_where;
    return "(" + m_where + ") AND " + more;
}
