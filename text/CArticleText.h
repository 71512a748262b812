#pragma once
#include <string>
#include <string_view>

// An article body as its poster wrote it, for reading. Stored articles keep the server's
// form (dot-stuffed lines, the end line), which the decoders rely on; only what is shown
// goes through here.
class CArticleText
{
public:
    // The body without the end line "." and with each line's stuffed dot removed.
    static std::string Unstuffed(std::string_view storedBody);

    // The body for display, in UTF-8: unstuffed; for a text body, its quoted-printable or
    // Base64 transfer encoding undone; converted from the charset of the Content-Type value,
    // or without one from UTF-8 when valid, else Windows-1252. The two values are the raw
    // Content-Type and Content-Transfer-Encoding header values (empty when absent).
    static std::string DisplayBody(std::string_view storedBody, std::string_view contentType,
                                   std::string_view transferEncoding);
};
