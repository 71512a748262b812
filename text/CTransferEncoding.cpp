/*
 * Decodes the two MIME transfer encodings into raw bytes. HexValue and the file-local Base64Value
 * map one character to its digit value, or to -1 for anything else. Each decoder tests for -1 to
 * skip or keep the characters it does not recognise. The decoders hold no state between calls, and
 * each returns a fresh byte string.
 */
#include "text/CTransferEncoding.h"

// Callers treat any negative result as "not a hex digit"; only -1 is ever returned for that.
int CTransferEncoding::HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

namespace
{
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

std::string CTransferEncoding::DecodeBase64(std::string_view text)
{
    std::string bytes;
    // Every 4 alphabet characters give 3 bytes, so this reserves enough for unpadded, unbroken
    // input.
    bytes.reserve(text.size() / 4 * 3);
    unsigned accumulator = 0;
    int bits = 0;
    for (char c : text)
    {
        if (c == '=')
            break;
        const int value = Base64Value(c);
        if (value < 0)
            continue;
        // The mask keeps 24 bits so the shift cannot overflow. At most 13 bits are ever pending
        // (under 8 left over plus 6 new). For example, values 19 then 22 give 19<<6|22 = 1238 with
        // 12 bits pending.
        accumulator = ((accumulator << 6) | static_cast<unsigned>(value)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8)
        {
            bits -= 8;
            // Emits the top 8 pending bits and keeps the rest for the next character. Continuing
            // the example, 1238>>4 = 77 is emitted and 4 bits stay pending.
            bytes += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    return bytes;
}

std::string CTransferEncoding::DecodeQuotedPrintable(std::string_view text, bool headerForm)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '_' && headerForm)
        {
            bytes += ' ';
            continue;
        }
        if (c != '=')
        {
            bytes += c;
            continue;
        }
        // A soft line break: "=", maybe trailing blanks, then the line break.
        std::size_t next = i + 1;
        while (!headerForm && next < text.size() && (text[next] == ' ' || text[next] == '\t'))
            ++next;
        if (!headerForm && next < text.size() && (text[next] == '\r' || text[next] == '\n'))
        {
            // Steps past a CR LF pair as one break, so that neither "\r" nor "\n" reaches the
            // output.
            i = next + (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n' ? 1 : 0);
            continue;
        }
        // The two digits must both exist and be valid. Otherwise the "=" is copied as it is and
        // scanning goes on at the next character.
        if (i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0)
        {
            // For example, "=3D" gives 3*16+13 = 61. The i += 2 then skips both digits.
            bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        else
            bytes += c;
    }
    return bytes;
}
