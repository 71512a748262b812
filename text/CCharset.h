#pragma once
#include <string>
#include <string_view>

// Text of a named character set as UTF-8, through the C library's iconv. Articles name
// their charset in the Content-Type header and in encoded words; many name none, or a
// wrong one, so every conversion has a fallback: UTF-8 when the bytes are valid UTF-8,
// else Windows-1252 (the superset of Latin-1 that unlabelled Western text is written in).
class CCharset
{
public:
    // The text as UTF-8: converted from the declared charset when that is known and the text
    // is valid in it; otherwise by the fallback. An empty charset means none was declared.
    static std::string ToUtf8(std::string_view text, std::string_view declaredCharset);
    // The fallback alone: the text itself when it is valid UTF-8, else read as Windows-1252.
    static std::string FallbackToUtf8(std::string_view text);
    // Strict conversion; false when the charset is unknown or the text is not valid in it.
    static bool ConvertToUtf8(std::string_view text, std::string_view charset, std::string& utf8);
    static bool IsValidUtf8(std::string_view text);
    static bool IsAscii(std::string_view text);

private:
    static std::string FromWindows1252(std::string_view text);
    static bool IsCharsetName(std::string_view charset);
};
