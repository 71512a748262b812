#pragma once
#include <cstdint>
#include <string>

// One row of the header list, its six columns as the list's queries give them.
struct CArticleRow
{
    std::string readTag; // "1" read; anything else unread
    int64_t articleId = 0;
    std::string articleDate; // sortable local time, empty when unknown
    std::string subject;     // a reply behind "  Re: "
    std::string senderInfo;  // name <address>
    int threadCount = 0;

    bool IsRead() const { return readTag == "1"; }
};
