#pragma once
#include <string>
#include <string_view>

// A stored article as plain text for a terminal: the header fields the page shows
// (sender and subject decoded from RFC 2047 words), a blank line, then the body as
// the page shows it (unstuffed, without the end line, its transfer encoding undone
// and converted to UTF-8 from its charset). Lines end in LF.
class CArticlePlainText
{
public:
    static std::string Render(std::string_view storedArticle);
};
