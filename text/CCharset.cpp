#include "text/CCharset.h"

#include <cerrno>
#include <iconv.h>

namespace
{
// Windows-1252 leaves five bytes unassigned; they are read as the C1 controls of the same
// value, as web browsers do, so that no byte is lost.
bool IsUnassigned1252(unsigned char c)
{
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

void AppendCodePoint(std::string& out, unsigned value)
{
    if (value < 0x80)
        out += static_cast<char>(value);
    else if (value < 0x800)
    {
        out += static_cast<char>(0xC0 | (value >> 6));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xE0 | (value >> 12));
        out += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

// One iconv conversion descriptor, closed with its owner.
class CIconv
{
public:
    CIconv(const char* to, const char* from) : m_cd(::iconv_open(to, from)) {}
    ~CIconv()
    {
        if (Valid())
            ::iconv_close(m_cd);
    }
    CIconv(const CIconv&) = delete;
    CIconv& operator=(const CIconv&) = delete;
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts what it can; returns the number of input bytes used. Stops at the first byte
    // that is not valid (or incomplete) in the source charset.
    size_t Convert(std::string_view text, std::string& out)
    {
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char buffer[4096];
        while (inLeft > 0)
        {
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            const size_t result = ::iconv(m_cd, &in, &inLeft, &outPtr, &outLeft);
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
            if (result == static_cast<size_t>(-1) && errno != E2BIG)
                break;
        }
        if (inLeft == 0)
        {
            // Flushes a shift state (stateful charsets such as ISO-2022-JP).
            char* outPtr = buffer;
            size_t outLeft = sizeof buffer;
            ::iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft);
            out.append(buffer, static_cast<size_t>(outPtr - buffer));
        }
        return text.size() - inLeft;
    }

private:
    iconv_t m_cd;
};
} // namespace

bool CCharset::IsAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool CCharset::IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end)
    {
        const unsigned char c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }
        size_t length = 0;
        unsigned value = 0;
        unsigned minimum = 0;
        if (c >= 0xC2 && c <= 0xDF)
            length = 2, value = c & 0x1F, minimum = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            length = 3, value = c & 0x0F, minimum = 0x800;
        else if (c >= 0xF0 && c <= 0xF4)
            length = 4, value = c & 0x07, minimum = 0x10000;
        else
            return false;
        if (static_cast<size_t>(end - p) < length)
            return false;
        for (size_t i = 1; i < length; ++i)
        {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and values above U+10FFFF are not UTF-8.
        if (value < minimum || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return false;
        p += length;
    }
    return true;
}

bool CCharset::IsCharsetName(std::string_view charset)
{
    // iconv takes suffixes such as "//TRANSLIT" and loads modules by name: only plain names pass.
    if (charset.empty() || charset.size() > 40)
        return false;
    for (char c : charset)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
              c == '_' || c == '.' || c == ':' || c == '+'))
            return false;
    return true;
}

bool CCharset::ConvertToUtf8(std::string_view text, std::string_view charset, std::string& utf8)
{
    utf8.clear();
    if (!IsCharsetName(charset))
        return false;
    CIconv converter("UTF-8", std::string(charset).c_str());
    if (!converter.Valid())
        return false;
    utf8.reserve(text.size() + text.size() / 4);
    return converter.Convert(text, utf8) == text.size();
}

std::string CCharset::FromWindows1252(std::string_view text)
{
    std::string utf8;
    utf8.reserve(text.size() + text.size() / 4);
    CIconv converter("UTF-8", "WINDOWS-1252");
    while (!text.empty())
    {
        const size_t used = converter.Valid() ? converter.Convert(text, utf8) : 0;
        if (used == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[used]);
        // Without the converter every byte goes the way of the unassigned ones, as Latin-1.
        AppendCodePoint(utf8, IsUnassigned1252(c) || !converter.Valid() ? c : 0xFFFD);
        text.remove_prefix(used + 1);
    }
    return utf8;
}

std::string CCharset::FallbackToUtf8(std::string_view text)
{
    if (IsValidUtf8(text))
        return std::string(text);
    return FromWindows1252(text);
}

std::string CCharset::ToUtf8(std::string_view text, std::string_view declaredCharset)
{
    // A declared charset may be 7-bit and stateful (ISO-2022-JP, UTF-7): only undeclared
    // ASCII text is taken as it is.
    if (declaredCharset.empty() && IsAscii(text))
        return std::string(text);
    std::string utf8;
    if (!declaredCharset.empty() && ConvertToUtf8(text, declaredCharset, utf8))
        return utf8;
    return FallbackToUtf8(text);
}
