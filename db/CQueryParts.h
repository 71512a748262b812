#pragma once
#include <string>

// A query held in three parts so that its order can be replaced: the select part,
// the where part and the order part, located in an upper-cased, trimmed copy of
// the text but cut from the text as written.
class CQueryParts
{
public:
    CQueryParts() = default;
    explicit CQueryParts(const std::string& text);

    const std::string& Select() const { return m_select; }
    const std::string& Where() const { return m_where; }
    const std::string& Order() const { return m_order; }
    void SetWhere(std::string where) { m_where = std::move(where); }
    void SetOrder(std::string order) { m_order = std::move(order); }

    // select [WHERE where] [ORDER BY order]; (the ";" only when withEnd).
    std::string Build(bool withEnd = true) const;
    // The where part joined to more conditions by AND (each already bracketed as needed).
    std::string WhereWith(const std::string& more) const;

private:
    std::string m_select;
    std::string m_where;
    std::string m_order;
};
