/*
 * Statement text helpers. Values lose ASCII blanks at both ends. Quote doubles single quotes
 * before any cut, while CutText cuts the raw value. Both cut to the maximum length minus two
 * characters through KeepCharacters.
 */
#include "db/TextRules.h"

namespace
{
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

size_t KeepCount(int maxLength)
{
    // For example, maxLength 10 keeps 8 characters, and 0 or 1 keeps none. The -1 meaning "no
    // limit" is handled by the callers before this is reached.
    return maxLength < 2 ? 0 : static_cast<size_t>(maxLength - 2);
}
} // namespace

std::string TrimBlanks(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    return std::string(text.substr(begin, end - begin));
}

std::string KeepCharacters(std::string_view text, size_t count)
{
    size_t at = 0;
    for (size_t kept = 0; at < text.size() && kept < count; ++kept)
    {
        ++at;
        // Continuation bytes (10xxxxxx) are skipped, so a whole multibyte sequence such as a
        // two-byte "é" counts as one character.
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
            ++at;
    }
    return std::string(text.substr(0, at));
}

std::string Quote(std::string_view value, int maxLength)
{
    const std::string trimmed = TrimBlanks(value);
    std::string doubled;
    doubled.reserve(trimmed.size() + 8);
    for (char c : trimmed)
    {
        doubled += c;
        if (c == '\'')
            doubled += '\'';
    }
    if (maxLength != -1)
        doubled = KeepCharacters(doubled, KeepCount(maxLength));
    return "'" + doubled + "'";
}

std::string CutText(std::string_view value, int maxLength)
{
    std::string trimmed = TrimBlanks(value);
    if (maxLength == -1)
        return trimmed;
    return KeepCharacters(trimmed, KeepCount(maxLength));
}
