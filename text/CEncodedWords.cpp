/*
 * Turns a raw header value into one-line UTF-8 display text. Unfold removes the folding, then
 * DecodeHeaderValue scans for each "=?": WordEnd finds where a candidate word closes, and
 * DecodeWord splits it into charset and encoding and undoes the Q or B encoding. The bytes of
 * consecutive words in one charset are collected and converted together by flush, while the plain
 * text between words goes through the UTF-8/Windows-1252 fallback.
 */
#include "text/CEncodedWords.h"

#include "text/CCharset.h"
#include "text/CTransferEncoding.h"

namespace
{
constexpr std::size_t npos = std::string_view::npos;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
} // namespace

std::string CEncodedWords::Unfold(std::string_view raw)
{
    std::string line;
    line.reserve(raw.size());
    for (char c : raw)
    {
        if (c == '\r' || c == '\n')
            continue;
        line += c == '\t' ? ' ' : c;
    }
    return line;
}

// Skips the two '?' marks that close the charset and the encoding, then finds "?=". For
// "=?UTF-8?Q?a_b?=" at 0 it passes the '?' at 7 and 9 and finds "?=" at 13, returning 15. A blank
// anywhere from start to the close rejects the word.
std::size_t CEncodedWords::WordEnd(std::string_view text, std::size_t start)
{
    // "=?" charset "?" encoding "?" text "?=", with no blank inside.
    std::size_t at = start + 2;
    for (int mark = 0; mark < 2; ++mark)
    {
        at = text.find('?', at);
        if (at == npos)
            return npos;
        ++at;
    }
    const std::size_t close = text.find("?=", at);
    if (close == npos)
        return npos;
    for (std::size_t i = start; i < close; ++i)
        if (IsBlank(text[i]))
            return npos;
    return close + 2;
}

bool CEncodedWords::DecodeWord(std::string_view word, std::string& charset, std::string& bytes)
{
    charset.clear();
    bytes.clear();
    if (word.size() < 8 || word.substr(0, 2) != "=?" || word.substr(word.size() - 2) != "?=")
        return false;
    const std::string_view inner = word.substr(2, word.size() - 4);
    const std::size_t first = inner.find('?');
    // The charset must be non-empty, and one encoding character followed by '?' must follow it.
    if (first == npos || first == 0 || inner.size() < first + 3 || inner[first + 2] != '?')
        return false;
    const std::string_view text = inner.substr(first + 3);
    // A further '?' in the text means the word has extra marks, so it is not well formed.
    if (text.find('?') != npos)
        return false;
    // RFC 2231 adds a language after "*": "UTF-8*de".
    charset.assign(inner.substr(0, std::min(first, inner.find('*'))));
    const char encoding = inner[first + 1];
    if (encoding == 'Q' || encoding == 'q')
        bytes = CTransferEncoding::DecodeQuotedPrintable(text, true);
    else if (encoding == 'B' || encoding == 'b')
        bytes = CTransferEncoding::DecodeBase64(text);
    else
        return false;
    return true;
}

std::string CEncodedWords::DecodeHeaderValue(std::string_view raw)
{
    const std::string line = Unfold(raw);
    if (line.find("=?") == npos)
        return CCharset::FallbackToUtf8(line);

    std::string display;
    // Bytes of adjacent words in one charset are converted together: encoders split a
    // multi-byte character over two words.
    std::string pendingCharset, pendingBytes;
    // Converts the collected bytes in their charset. It keeps pendingCharset, so a later word in
    // the same charset can start a new run.
    const auto flush = [&]
    {
        if (!pendingBytes.empty())
            display += CCharset::ToUtf8(pendingBytes, pendingCharset);
        pendingBytes.clear();
    };
    std::string charset, bytes;
    std::size_t plain = 0;  // start of text not yet written
    bool afterWord = false; // only blanks since the last encoded word
    for (std::size_t at = line.find("=?"); at != npos; at = line.find("=?", at))
    {
        const std::size_t end = WordEnd(line, at);
        // A candidate that fails is skipped past its "=?" only. Its text stays unwritten and later
        // goes out as part of the plain text.
        if (end == npos || !DecodeWord(std::string_view(line).substr(at, end - at), charset, bytes))
        {
            at += 2;
            continue;
        }
        const std::string_view between = std::string_view(line).substr(plain, at - plain);
        // Example: in "=?UTF-8?B?w6k=?= =?UTF-8?B?w6k=?=" the single blank is dropped, and both
        // words' bytes are converted as one run.
        const bool onlyBlanks = between.find_first_not_of(" \t") == npos;
        // Blanks between two encoded words are not part of the text.
        if (!(afterWord && onlyBlanks))
        {
            flush();
            display += CCharset::FallbackToUtf8(between);
        }
        // Without this flush, bytes of two charsets would be converted as one.
        if (charset != pendingCharset)
            flush();
        pendingCharset = charset;
        pendingBytes += bytes;
        afterWord = true;
        plain = at = end;
    }
    flush();
    // Writes the text after the last decoded word, or the whole line when none decoded.
    display += CCharset::FallbackToUtf8(std::string_view(line).substr(plain));
    return display;
}
