#pragma once
#include <string>
#include <string_view>

// Header values as a reader sees them. Stored values, and every rule that matches on them,
// keep the raw text; only what is shown goes through here.
class CEncodedWords
{
public:
    // A raw header value (Subject, From, a name) as display text in UTF-8 on one line:
    // folding removed, RFC 2047 encoded words ("=?UTF-8?B?...?=", "=?ISO-8859-1?Q?...?=")
    // decoded, and other bytes read as UTF-8 when valid, else as Windows-1252.
    static std::string DecodeHeaderValue(std::string_view raw);

    // One encoded word: its charset (language suffix removed) and its decoded bytes.
    // False when the text is not a well-formed encoded word.
    static bool DecodeWord(std::string_view word, std::string& charset, std::string& bytes);

    // The value on one line: CR and LF removed, TAB read as a blank (as a folded line shows).
    static std::string Unfold(std::string_view raw);

private:
    static std::size_t WordEnd(std::string_view text, std::size_t start);
};
