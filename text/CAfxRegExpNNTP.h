#pragma once
#include "text/CAfxRegExp.h"
#include "text/CArticleScanner.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Header name to value; names compare by exact text ("From" and "FROM" differ).
using CHeaderMap = std::map<std::string, std::string>;

// The fields of one overview line that the header list keeps.
struct SOverviewRecord
{
    std::string number;
    std::string subject;
    std::string from;
    std::string date;
    std::string messageId;
    std::string byteCount;
    std::string lineCount;
};

// The article parser: reads news-server text with the program's patterns. Each operation runs on
// the object's own match list and leaves it as its comment says.
class CAfxRegExpNNTP : public CAfxRegExp
{
public:
    // Patterns of the operations (CR and LF characters embedded as such).
    static constexpr std::string_view kUuBlockPattern =
        "{\r?\n?}begin {\\d\\d\\d} {.*?}{\r?\n}{(.*?\n)??}end{\r?\n}";
    static constexpr std::string_view kYEncBlockPattern =
        "=ybegin{.*}size={\\d*}( |!![\r\n]){.*}=yend size={\\d*}( |!![\r\n]){.*?}{\r?\n}";
    static constexpr std::string_view kBase64BlockPattern =
        "Content-Type: "
        "{(application/octet-stream)|(application/x-msdownload)|(image/jpeg)|(image/"
        "gif)}{.*?}name=\"{.*?}\"{.*?}"
        "Content-Transfer-Encoding:{ ?}base64{.*?}{\r?\n\r?\n}{.*?}{\r?\n}--{.*?}{\r?\n}";
    static constexpr std::string_view kBinHexBlockPattern =
        "---{\r?\n}\\(This file must be converted with BinHex 4.0\\){.*?}:{\r?\n}";
    static constexpr std::string_view kPartNumberPattern = "\\(|\\[{\\d+}/{\\d+}\\)|\\]";
    static constexpr std::string_view kOverviewPattern =
        "{.*?}\t{.*?}\t{.*?}\t{.*?}\t{.*?}\t{.*?}\t{.*?}\t{.*?}\t{.*}";
    static constexpr std::string_view kGroupListPattern = "{.*?} {.*?} {.*?} {.*}";
    static constexpr std::string_view kHeaderLinePattern = "{.*?}{\r?\n}";
    static constexpr std::string_view kHeaderFieldPattern = "{.*?}: {.*}";
    static constexpr std::string_view kHeaderBodyPattern = "{.*?\r?\n}\r?\n{.*}";
    static constexpr std::string_view kEndMarkerPattern = "{.*}\\.\r?\n";
    static constexpr std::string_view kBodyTagPattern = "{.*?}Content-Type: text/html{.*?}<body{.*?}>{.*}";
    static constexpr std::string_view kPlainPartPattern =
        "{This is a multi-part message in MIME format}{.*?}Content-Type:{ "
        "?}text/plain{.*?}\r?\n\r?\n{.*?}--{.*?}"
        "\r?\n";

    // Header block (up to and with the line break before the first empty line) and body (after
    // it); both empty without an empty line. Empties the match list.
    void SplitHeaderBody(std::string_view article, std::string& header, std::string& body);
    // Every header line under its name (folded lines joined), plus "Sender", "SenderEMail",
    // "MultiPart" and, for multipart messages, "ContentType". Empties the match list.
    void ParseHeaders(std::string_view header, std::string_view body, CHeaderMap& headers);
    // Display name and e-mail address of a "From" value.
    void ParseSender(std::string_view from, std::string& name, std::string& email);
    // Type "U", "Y", "B", "H" or empty, and every block of that type; the match list keeps the
    // block matches.
    void ExtractEncodedBlocks(std::string_view body, std::string& type, std::vector<std::string>& blocks);
    // The body without the blocks of the type (and reduced to its plain part for text/plain
    // multipart messages); output untouched for any other type.
    void RemoveEncodedBlocks(const std::string& type, const CHeaderMap& headers, std::string_view body,
                             std::string& output);
    void ExtractPlainTextPart(std::string& body);
    // The first block start found, in the order U, B, Y, H; empty when none. Empties the match list.
    std::string DetectEncodingType(std::string_view text);
    // The last "(n/m)" or "[n/m]" of the subject. Empties the match list.
    bool ParsePartNumbers(std::string_view subject, int& part, int& total);
    // The text before the end-of-article line, trimmed of line breaks, with one CR LF.
    void StripEndMarker(std::string_view article, std::string& output);
    // Puts the text right after the first body tag of the first HTML part.
    bool InsertAfterBodyTag(std::string_view body, std::string_view text, std::string& result);
    // The page's header fields; the date converted to local time in the stored form. Raises what
    // the date parser raises.
    void GetDisplayFields(std::string_view header, std::string_view body, std::string& sender,
                          std::string& email, std::string& subject, std::string& newsgroups,
                          std::string& date);
    // One line of the newsgroup list; postingFlag is left alone when the flags say nothing.
    bool ParseGroupListLine(std::string_view line, std::string& name, std::int64_t& highest,
                            std::int64_t& lowest, int& postingFlag);
    // One overview line of nine fields, or of eight (no Xref); the record is left alone for a
    // line of fewer than eight fields.
    bool ParseOverviewLine(std::string_view line, SOverviewRecord& record);

    // Decimal value of the leading digits (0 when there are none); saturates.
    static std::int64_t LeadingNumber(std::string_view text);

private:
    bool FindAllFrom(std::string_view pattern, std::string_view text, bool bCaseSensitive,
                     std::string_view lowerAnchor, std::size_t lead);
    int ReplaceFrom(std::string& text, std::string_view pattern, bool bCaseSensitive,
                    std::string_view lowerAnchor, std::size_t lead);
    void StoreMatch(std::string_view text, const SSpan* spans, std::size_t count);
    void BuildBlocks(const std::string& type, std::vector<std::string>& blocks);
    bool ExtractMimeAttachments(std::string_view body, std::vector<std::string>& blocks);
    bool ExtractBinHexBlocks(std::string_view body, std::vector<std::string>& blocks);
};
