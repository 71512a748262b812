/*
 * Decides whether an article passes a category's word filter. The words come from the category's
 * list texts, cut at line breaks. Subject and body are cut at their first NUL and lowered once per
 * decision: ASCII directly, and other UTF-8 letters through a locale with Unicode case tables,
 * keeping each character's byte width. IsAccepted reloads the category from the catalogue before
 * every decision, so the held values are replaced on each check.
 */
#include "download/CMessageFilter.h"

#include "db/CAfxDataAccessNNTP.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace
{
// Text after the first NUL is ignored; with no NUL the view is returned whole.
std::string_view UpToNul(std::string_view text)
{
    const size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text : text.substr(0, nul);
}

// The decoding of one UTF-8 sequence at text[i]; length 0 when it is none.
char32_t DecodeUtf8(std::string_view text, size_t i, size_t& length)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    // The lead byte sets the length: C2–DF gives two bytes, E0–EF three and F0–F4 four. The check
    // below rejects ASCII, continuation bytes, C0, C1, F5 and above, and any sequence that runs
    // past the end.
    size_t count = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
    length = 0;
    if (count == 0 || lead >= 0xF5 || i + count > text.size())
        return 0;
    // 0x7F >> count keeps the lead's payload bits; for the two-byte lead 0xC3, 0xC3 & 0x1F = 0x03.
    char32_t code = lead & (0x7F >> count);
    for (size_t k = 1; k < count; ++k)
    {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        // For C3 A9 this gives 0x03 << 6 | 0x29 = 0xE9.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms are refused, as are code points above 0x10FFFF and surrogates. For example,
    // E0 80 80 decodes to 0, which is below 0x800, so only the shortest form of a character counts
    // as UTF-8.
    if (code < smallest[count] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    length = count;
    return code;
}

void AppendUtf8(std::string& out, char32_t code)
{
    // The width thresholds match the ones ToLower uses, so a code point written here takes the
    // number of bytes computed there.
    if (code < 0x80)
        out += static_cast<char>(code);
    else if (code < 0x800)
    {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A locale whose case tables cover all of Unicode, whatever the process's own locale is.
locale_t UnicodeLocale()
{
    // Made once on first use and kept for the life of the process; if C.UTF-8 cannot be made, the
    // C locale is used instead.
    static const locale_t locale = []
    {
        locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        return made ? made : newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}
} // namespace

CMessageFilter::CMessageFilter() = default;
CMessageFilter::~CMessageFilter() = default;

CMessageFilter::CMessageFilter(const CCategoryFilter& values)
{
    SetValues(values);
}

void CMessageFilter::SetValues(const CCategoryFilter& values)
{
    SetFlags(values.includeSubject, values.includeBody, values.excludeSubject, values.excludeBody);
    SetWords(CutWords(values.includeText), CutWords(values.excludeText));
}

// For example, "foo\r\n\nbar" gives foo and bar: start moves one byte past each separator, and the
// empty stretches between separators are skipped.
std::vector<std::string> CMessageFilter::CutWords(std::string_view listText)
{
    std::vector<std::string> words;
    size_t start = 0;
    while (start < listText.size())
    {
        const size_t end = listText.find_first_of("\r\n", start);
        const size_t stop = end == std::string_view::npos ? listText.size() : end;
        if (stop > start)
            words.emplace_back(listText.substr(start, stop - start));
        start = stop + 1;
    }
    return words;
}

std::string CMessageFilter::ToLower(std::string_view text)
{
    std::string lowered;
    lowered.reserve(text.size());
    for (size_t i = 0; i < text.size();)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
        {
            lowered += static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
            ++i;
            continue;
        }
        size_t length = 0;
        const char32_t code = DecodeUtf8(text, i, length);
        // An invalid sequence keeps only its first byte unchanged and moves on by one byte, so a
        // valid sequence after it is still decoded.
        if (length == 0)
        {
            lowered += static_cast<char>(c);
            ++i;
            continue;
        }
        const auto small = static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), UnicodeLocale()));
        // Only a small form of the same width keeps the text's byte positions apart from case.
        size_t smallLength = small < 0x80 ? 1 : small < 0x800 ? 2 : small < 0x10000 ? 3 : 4;
        // U+00C9 (two bytes) lowers to U+00E9 (two bytes) and is written; a letter whose small
        // form needs a different number of bytes is copied unchanged.
        if (smallLength == length)
            AppendUtf8(lowered, small);
        else
            lowered.append(text.substr(i, length));
        i += length;
    }
    return lowered;
}

bool CMessageFilter::AnyWordFound(const std::vector<std::string>& words, const std::string& body,
                                  const std::string& subject)
{
    // The body is searched before the subject. Each word is lowered again on every search, while
    // the texts arrive already lowered.
    for (const std::string* text : {&body, &subject})
        for (const std::string& word : words)
            if (text->find(ToLower(word)) != std::string::npos)
                return true;
    return false;
}

bool CMessageFilter::Decide(std::string_view subject, std::string_view body) const
{
    // With no include list in force every article is accepted, even when an exclude list is in
    // force.
    if (!IsIncludeInForce())
        return true;
    // Lowered once per call: the texts may be megabytes of binary article.
    const std::string lowSubject = ToLower(UpToNul(subject));
    const std::string lowBody = ToLower(UpToNul(body));
    // An include word that is found accepts the article at once, before any exclude word is looked
    // at.
    if (AnyWordFound(m_includeWords, lowBody, lowSubject))
        return true;
    // With no include word found and no exclude list in force, the article is refused; with an
    // exclude list, it is accepted only when none of its words is found.
    if (!IsExcludeInForce())
        return false;
    return !AnyWordFound(m_excludeWords, lowBody, lowSubject);
}

bool CMessageFilter::IsAccepted(const std::string& host, const std::string& newsgroup,
                                std::string_view subject, std::string_view body)
{
    if (!m_catalogue)
        m_catalogue = std::make_unique<CAfxDataAccessNNTP>();
    CCategoryOptions category;
    // When no category is found the article is accepted, and the values held from an earlier call
    // stay as they are.
    if (!m_catalogue->GetNewsgroupCategory(host, newsgroup, category))
        return true;
    // The category's options are its filter values and more: taken as they are.
    SetValues(category);
    return Decide(subject, body);
}

void CMessageFilter::SetFlags(bool includeSubject, bool includeBody, bool excludeSubject, bool excludeBody)
{
    m_includeSubject = includeSubject;
    m_includeBody = includeBody;
    m_excludeSubject = excludeSubject;
    m_excludeBody = excludeBody;
}

void CMessageFilter::SetWords(std::vector<std::string> includeWords, std::vector<std::string> excludeWords)
{
    m_includeWords = std::move(includeWords);
    m_excludeWords = std::move(excludeWords);
}
