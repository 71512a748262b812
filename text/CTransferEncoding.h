#pragma once
#include <string>
#include <string_view>

// The two MIME transfer encodings of text, decoded for reading (never for stored data).
// Both are lenient: what does not belong to the encoding is passed over or kept as it is.
class CTransferEncoding
{
public:
    // Base64: characters outside the alphabet (line breaks, blanks) are skipped; "=" ends it.
    static std::string DecodeBase64(std::string_view text);
    // Quoted-printable: "=XX" gives its byte, "=" at a line end joins the lines; a "=" that
    // starts neither is kept. The header form (RFC 2047 "Q") reads "_" as a blank.
    static std::string DecodeQuotedPrintable(std::string_view text, bool headerForm);
    // The value of a hexadecimal digit in either case, -1 for any other character.
    static int HexValue(char c);
};
