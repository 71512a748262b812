#pragma once
#include "db/CADODatabase.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The newsgroup picker's statements over the catalogue: one server's names, all
// of them or the subscribed ones, those that contain a text, in name order either
// way. Pages follow the last name shown (the index on server and name does the
// walking), so a page deep in a list of 300,000 names costs what the first does.
// Reads through a connection of its own. Used on one thread.
class CNewsgroupListTable
{
public:
    struct CName
    {
        int64_t id = 0;
        std::string name;
    };

    // Opens the catalogue file, which must exist.
    explicit CNewsgroupListTable(const std::string& cataloguePath);

    // The server whose names are listed; false when the catalogue does not know it
    // (the list is empty then).
    bool SetHost(const std::string& host);
    // Names that contain the text anywhere, letters compared without case; the
    // text is taken literally ("%" and "_" are no wildcards). Empty: every name.
    void SetFilter(const std::string& text);
    void SetSubscribedOnly(bool on);
    void SetDescending(bool descending);
    bool Descending() const { return m_descending; }

    int64_t Count();
    // Up to rows names after the one given (none: from the first).
    std::vector<CName> Page(const std::optional<CName>& after, int rows);

    // The filter as a LIKE pattern with "\" as its escape character.
    static std::string LikePattern(const std::string& text);

private:
    std::string Where(bool after) const;
    CSqlParams Params(const std::optional<CName>& after) const;

    std::shared_ptr<CADODatabase> m_database;
    std::optional<int64_t> m_serverId;
    std::string m_filter;
    bool m_subscribedOnly = false;
    bool m_descending = false;
};
