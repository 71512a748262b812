/*
 * Article parsing on top of the base matcher. Most operations find their text with scanner calls
 * and then store the spans as match records through StoreMatch, so callers read the results with
 * GetMatch as if a pattern had matched. The remaining pattern searches go through FindAll or
 * Replace: sender forms, part numbers, plain-text parts and Base64 outside a part structure.
 * FindAllFrom and ReplaceFrom start the engine at the first occurrence of an anchor. Records
 * stored by ExtractEncodedBlocks are read back by index in BuildBlocks and ExtractBinHexBlocks, so
 * the match list must start empty there; each operation that clears the list ends any earlier
 * results.
 */
#include "text/CAfxRegExpNNTP.h"

#include "text/CMimeAttachments.h"
#include "text/CTimeEx.h"

#include <array>
#include <limits>

namespace
{
constexpr std::size_t npos = std::string_view::npos;

std::string_view SpanOf(std::string_view text, const SSpan& span)
{
    // A span whose begin lies past the text's end makes substr raise std::out_of_range; an end
    // past it is clamped.
    return text.substr(span.begin, span.end - span.begin);
}

// Replaces each "%s" of the format by the next text; the texts may be long, so no printf.
void FormatTexts(std::string& out, std::string_view format, const std::vector<std::string_view>& texts)
{
    // The reserve adds the whole format to every text, which is an upper bound, since each "%s"
    // pair is dropped.
    std::size_t length = format.size();
    for (std::string_view text : texts)
        length += text.size();
    out.clear();
    out.reserve(length);
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i)
    {
        // A "%s" left after the texts run out is copied as it is: format "a%sb%s" with the one
        // text "X" gives "aXb%s".
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && next < texts.size())
        {
            out.append(texts[next++]);
            // Skips the 's' so it is not copied as well.
            ++i;
        }
        else
            out.push_back(format[i]);
    }
}

// The text without the given spans (in order, not overlapping).
std::string WithoutSpans(std::string_view text, const std::vector<SSpan>& spans)
{
    std::string kept;
    kept.reserve(text.size());
    // The spans must come in order, because from only moves forward and each gap is taken from the
    // last span's end.
    std::size_t from = 0;
    for (const SSpan& span : spans)
    {
        kept.append(text.substr(from, span.begin - from));
        from = span.end;
    }
    // The tail after the last span; with no spans the whole text is kept.
    kept.append(text.substr(from));
    return kept;
}

bool Contains(std::string_view text, std::string_view word)
{
    return text.find(word) != npos;
}

// A block type's search and how its text is rebuilt from the groups of a match.
struct SBlockType
{
    const char* type;
    std::string_view format;
    std::size_t firstGroup;
};

const SBlockType kBlockTypes[] = {
    {"U", "begin %s %s%s%send%s", 1},
    {"Y", "=ybegin%ssize=%s %s=yend size=%s %s%s", 0},
    {"B", "Content-Type: %s%sname=\"%s\"%sContent-Transfer-Encoding:%sbase64%s%s%s%s--%s%s", 0},
    {"H", "---%s(This file must be converted with BinHex 4.0)%s:%s", 0},
};

// The leading literal of the Base64 and BinHex patterns, lowered: no match starts before its
// first occurrence (less the characters that may precede it), so the engine starts there.
constexpr std::string_view kBase64Anchor = "content-type: ";
} // namespace

std::int64_t CAfxRegExpNNTP::LeadingNumber(std::string_view text)
{
    std::int64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            break;
        // The test is made before multiplying, so value * 10 + 9 can never overflow; a 25-digit
        // run returns the int64 maximum instead of wrapping.
        if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10)
            return std::numeric_limits<std::int64_t>::max();
        value = value * 10 + (c - '0');
    }
    return value;
}

void CAfxRegExpNNTP::StoreMatch(std::string_view text, const SSpan* spans, std::size_t count)
{
    // One record per call, with count groups, each assigned from its span of text.
    std::vector<std::string>& groups = AppendMatch(count);
    for (std::size_t i = 0; i < count; ++i)
        groups[i].assign(SpanOf(text, spans[i]));
}

bool CAfxRegExpNNTP::FindAllFrom(std::string_view pattern, std::string_view text, bool bCaseSensitive,
                                 std::string_view lowerAnchor, std::size_t lead)
{
    // Without the anchor no match can exist, so the list is emptied as FindAll would empty it, and
    // the engine never runs.
    const std::size_t at = CArticleScanner::FindNoCase(CArticleScanner::Visible(text), lowerAnchor);
    if (at == npos)
    {
        ClearMatches();
        return false;
    }
    // The search starts lead characters before the anchor, clamped at the text's start: an anchor
    // at 3 with lead 5 starts at 0.
    return FindAll(pattern, text.substr(at >= lead ? at - lead : 0), bCaseSensitive);
}

int CAfxRegExpNNTP::ReplaceFrom(std::string& text, std::string_view pattern, bool bCaseSensitive,
                                std::string_view lowerAnchor, std::size_t lead)
{
    std::size_t at = CArticleScanner::FindNoCase(CArticleScanner::Visible(text), lowerAnchor);
    if (at == npos)
        return ReplaceNotFound;
    at = at >= lead ? at - lead : 0;
    // Replace works on a copy of the tail, so the text changes only on ReplaceDone. This keeps
    // Replace's contract. The empty replacement with bAll removes every match.
    std::string rest = text.substr(at);
    const int result = Replace(rest, pattern, "", true, bCaseSensitive);
    if (result == ReplaceDone)
        text.replace(at, npos, rest);
    return result;
}

void CAfxRegExpNNTP::SplitHeaderBody(std::string_view article, std::string& header, std::string& body)
{
    header.clear();
    body.clear();
    SSpan head, rest;
    // Without an empty line both outputs stay empty, and callers take an empty header to mean that
    // there is no header block.
    if (CArticleScanner::SplitAtEmptyLine(article, head, rest))
    {
        header.assign(SpanOf(article, head));
        body.assign(SpanOf(article, rest));
    }
    ClearMatches();
}

void CAfxRegExpNNTP::ParseHeaders(std::string_view header, std::string_view body, CHeaderMap& headers)
{
    std::vector<SSpan> lines, breaks;
    CArticleScanner::SplitLines(header, lines, breaks);
    // Folded lines are joined with the header's own first line break; with fewer than two lines CR
    // LF is used.
    const std::string_view separator =
        lines.size() >= 2 ? SpanOf(header, breaks[0]) : std::string_view("\r\n");

    std::string current;
    for (const SSpan& span : lines)
    {
        const std::string_view line = SpanOf(header, span);
        // Only ": " marks a field. A repeated name keeps its last value. A line without it is
        // appended to the previous field; before any field, it goes under the empty name.
        const std::size_t colon = line.find(": ");
        if (colon != npos)
        {
            current.assign(line.substr(0, colon));
            headers[current].assign(line.substr(colon + 2));
            continue;
        }
        std::string& value = headers[current];
        value.append(separator);
        value.append(line);
    }

    const auto from = headers.find("From");
    // Without a non-empty From, neither Sender nor SenderEMail is added.
    if (from != headers.end() && !from->second.empty())
    {
        std::string name, email;
        ParseSender(from->second, name, email);
        headers["SenderEMail"] = email;
        headers["Sender"] = name;
    }
    const auto subject = headers.find("Subject");
    // Long subjects are cut to 255 bytes.
    if (subject != headers.end() && subject->second.size() > 255)
        subject->second.resize(255);

    const auto contentType = headers.find("Content-Type");
    // The HTML test looks for the exact text "Content-Type: text/html", including case. Outside
    // that, ContentType is set only when the body contains "text/plain".
    if (contentType != headers.end() && Contains(contentType->second, "multipart"))
    {
        if (Contains(body, "Content-Type: text/html"))
        {
            headers["MultiPart"] = "1";
            headers["ContentType"] = "text/html";
        }
        else
        {
            headers["MultiPart"] = "0";
            if (Contains(body, "text/plain"))
                headers["ContentType"] = "text/plain";
        }
    }
    else
        headers["MultiPart"] = "0";
    // The FindAll calls of ParseSender leave matches behind, which this call drops.
    ClearMatches();
}

void CAfxRegExpNNTP::ParseSender(std::string_view from, std::string& name, std::string& email)
{
    // Both flags come from the whole value and steer which of the later forms are tried.
    const bool hasSpace = Contains(from, " ");
    const bool hasAt = Contains(from, "@");
    // Braces mark the groups that GetMatch reads. This form is "address (name)", so group 0 is the
    // address.
    if (FindAll("{.*?} \\({.*?}\\)", from, true))
    {
        email = GetMatch(0, 0);
        name = GetMatch(0, 1);
    }
    else if (FindAll("\"{.*?}\" \\<{.*?}\\>", from, true) || FindAll("{.*?} \\<{.*?}\\>", from, true))
    {
        name = GetMatch(0, 0);
        email = GetMatch(0, 1);
    }
    else if (!hasSpace && FindAll("\\<{.*?}@{.*?}\\>", from, true))
    {
        name.clear();
        email = GetMatch(0, 0) + "@" + GetMatch(0, 1);
    }
    else if (!hasAt && FindAll("\\<{.*?}\\>", from, true))
    {
        name = GetMatch(0, 0);
        email.clear();
    }
    else if (hasSpace || !hasAt)
    {
        name = "Unknown";
        email = "Unknown";
    }
    else
    {
        email.assign(from);
        name.clear();
    }
}

void CAfxRegExpNNTP::ExtractEncodedBlocks(std::string_view body, std::string& type,
                                          std::vector<std::string>& blocks)
{
    type.clear();
    // The records must start at index 0, because the block builders read them by index.
    ClearMatches();
    std::vector<CArticleScanner::UuMatch> found;
    CArticleScanner::FindUuBlocks(body, found);
    if (!found.empty())
        type = "U";
    else
    {
        CArticleScanner::FindYEncBlocks(body, found);
        if (!found.empty())
            type = "Y";
    }
    // Each scanner match becomes one record, with its spans laid out as the groups of the block's
    // pattern.
    for (const auto& match : found)
        StoreMatch(body, match.data(), match.size());
    // MIME parts come with finished blocks and return before BuildBlocks, which would rebuild them
    // from the records.
    if (type.empty() && ExtractMimeAttachments(body, blocks))
    {
        type = "B";
        return;
    }
    // Outside a part structure the Base64 pattern still finds its blocks.
    if (type.empty() && FindAllFrom(kBase64BlockPattern, body, false, kBase64Anchor, 0))
        type = "B";
    // BinHex blocks are formatted as they are found, so BuildBlocks is skipped for them too.
    if (type.empty() && ExtractBinHexBlocks(body, blocks))
    {
        type = "H";
        return;
    }
    // With an empty type, BuildBlocks resizes blocks to zero.
    BuildBlocks(type, blocks);
}

bool CAfxRegExpNNTP::ExtractMimeAttachments(std::string_view body, std::vector<std::string>& blocks)
{
    std::vector<SMimeAttachment> parts;
    CMimeAttachments::Find(body, parts);
    // One single-group record per part keeps the match list in step with the blocks by index.
    blocks.resize(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i)
    {
        StoreMatch(body, &parts[i].span, 1);
        blocks[i] = std::move(parts[i].block);
    }
    return !parts.empty();
}

bool CAfxRegExpNNTP::ExtractBinHexBlocks(std::string_view body, std::vector<std::string>& blocks)
{
    std::vector<CArticleScanner::SBinHexMatch> found;
    CArticleScanner::FindBinHexBlocks(body, found);
    blocks.resize(found.size());
    for (std::size_t i = 0; i < found.size(); ++i)
    {
        const auto& match = found[i];
        // The records hold group 0 as the rule break, group 1 as the data and group 2 as the end
        // break.
        const SSpan groups[3] = {match.ruleBreak, match.data, match.endBreak};
        StoreMatch(body, groups, 3);
        // Every banner is handed on as the standard one, the only one the decoder knows.
        // Without a rule, the block's own line break goes under it.
        const std::string& ruleBreak = GetMatch(i, 0).empty() ? GetMatch(i, 2) : GetMatch(i, 0);
        // This fills the BinHex format: "---" + break + banner + data + ":" + end break.
        FormatTexts(blocks[i], kBlockTypes[3].format, {ruleBreak, GetMatch(i, 1), GetMatch(i, 2)});
    }
    return !found.empty();
}

void CAfxRegExpNNTP::BuildBlocks(const std::string& type, std::vector<std::string>& blocks)
{
    // With an empty type, no records are used, whatever the match list holds.
    const std::size_t count = type.empty() ? 0 : GetMatchCount();
    // Strings are kept (not cleared) so that their buffers serve the next article.
    blocks.resize(count);
    // Only the entry of this type applies. Each record's groups from firstGroup on fill that
    // entry's "%s" in order. For U, group 0 (the leading line break) is left out: groups "644",
    // "f.bin", "\r\n", data and "\r\n" give "begin 644 f.bin\r\n" + data + "end\r\n".
    for (const SBlockType& blockType : kBlockTypes)
    {
        if (type != blockType.type)
            continue;
        std::vector<std::string_view> texts;
        for (std::size_t i = 0; i < count; ++i)
        {
            texts.clear();
            for (std::size_t g = blockType.firstGroup; g < GetGroupCount(i); ++g)
                texts.push_back(GetMatch(i, g));
            FormatTexts(blocks[i], blockType.format, texts);
        }
    }
}

void CAfxRegExpNNTP::RemoveEncodedBlocks(const std::string& type, const CHeaderMap& headers,
                                         std::string_view body, std::string& output)
{
    std::string text;
    // The blocks are found again here rather than read from the match list, which other calls may
    // have emptied.
    if (type == "U" || type == "Y")
    {
        std::vector<CArticleScanner::UuMatch> found;
        if (type == "U")
            CArticleScanner::FindUuBlocks(body, found);
        else
            CArticleScanner::FindYEncBlocks(body, found);
        std::vector<SSpan> spans;
        // Group 0 starts where the uuencode match starts; the yEnc match starts 7 before it.
        for (const auto& match : found)
            spans.push_back(SSpan{type == "U" ? match[0].begin : match[0].begin - 7, match[5].end});
        text = WithoutSpans(body, spans);
    }
    else if (type == "B" || type == "H")
    {
        std::vector<SSpan> spans;
        if (type == "B")
        {
            std::vector<SMimeAttachment> parts;
            CMimeAttachments::Find(body, parts);
            for (const SMimeAttachment& part : parts)
                spans.push_back(part.span);
        }
        else
        {
            std::vector<CArticleScanner::SBinHexMatch> found;
            CArticleScanner::FindBinHexBlocks(body, found);
            for (const auto& match : found)
                spans.push_back(match.whole);
        }
        text = WithoutSpans(body, spans);
        // Without MIME parts, the Base64 pattern's matches are removed as ExtractEncodedBlocks
        // found them.
        if (type == "B" && spans.empty())
            ReplaceFrom(text, kBase64BlockPattern, false, kBase64Anchor, 0);
    }
    else
        return;
    const auto contentType = headers.find("ContentType");
    // ParseHeaders sets "text/plain" only for multipart messages that have no HTML part.
    if (contentType != headers.end() && contentType->second == "text/plain")
        ExtractPlainTextPart(text);
    output = std::move(text);
}

void CAfxRegExpNNTP::ExtractPlainTextPart(std::string& body)
{
    // Group 4 is the text between the plain part's blank line and the next "--" line.
    if (!FindAll(kPlainPartPattern, body, false) || GetGroupCount(0) <= 4)
        return;
    const std::string plain = GetMatch(0, 4);
    // Every match of the pattern is replaced by the first match's plain text, with the
    // Content-Type and boundary lines cut away.
    Replace(body, kPlainPartPattern, plain, true, false);
}

std::string CAfxRegExpNNTP::DetectEncodingType(std::string_view text)
{
    // The two lambdas defer the costly tests so that they run only when the tests before them
    // fail.
    const auto hasMimeAttachment = [text]
    {
        std::vector<SMimeAttachment> parts;
        CMimeAttachments::Find(text, parts);
        return !parts.empty();
    };
    // Both Base64 tests need a "Content-Type:" somewhere: one search tells whether
    // either can match (a part of an encoded post has none).
    const auto mayBeBase64 = [text]
    { return CArticleScanner::FindNoCase(CArticleScanner::Visible(text), "content-type:") != npos; };
    std::string type;
    // The first test that hits decides, in the order uuencode, Base64, yEnc, BinHex.
    if (CArticleScanner::HasUuStart(text))
        type = "U";
    else if (mayBeBase64() &&
             (FindAllFrom("Content-Type: "
                          "{(application/octet-stream)|(application/x-msdownload)|(image/jpeg)|(image/gif)}",
                          text, false, kBase64Anchor, 0) ||
              hasMimeAttachment()))
        type = "B";
    else if (CArticleScanner::Visible(text).find("=ybegin") != npos)
        type = "Y";
    else if (CArticleScanner::HasBinHexStart(text))
        type = "H";
    ClearMatches();
    return type;
}

bool CAfxRegExpNNTP::ParsePartNumbers(std::string_view subject, int& part, int& total)
{
    part = 0;
    total = 0;
    // The pattern is searched case-sensitively.
    const bool found = FindAll(kPartNumberPattern, subject, true);
    if (found)
    {
        // The last match wins: "x (1/3) [2/5]" gives part 2 of 5.
        const std::size_t last = GetMatchCount() - 1;
        const auto toInt = [](std::string_view digits)
        {
            // Numbers above the int range clamp to its maximum, so "99999999999" gives 2147483647.
            const std::int64_t value = LeadingNumber(digits);
            return value > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                           : static_cast<int>(value);
        };
        part = toInt(GetMatch(last, 0));
        total = toInt(GetMatch(last, 1));
    }
    ClearMatches();
    return found;
}

void CAfxRegExpNNTP::StripEndMarker(std::string_view article, std::string& output)
{
    ClearMatches();
    SSpan before;
    // When no end line is found, output keeps its previous text and is still trimmed and given CR
    // LF.
    if (CArticleScanner::FindLastDotLine(article, before))
    {
        StoreMatch(article, &before, 1);
        output = GetMatch(0, 0);
    }
    TrimLeadingNewlines(output);
    TrimTrailingNewlines(output);
    output += "\r\n";
}

bool CAfxRegExpNNTP::InsertAfterBodyTag(std::string_view body, std::string_view text, std::string& result)
{
    ClearMatches();
    // The spans are positions in v, so they are stored against v and not against body.
    const std::string_view v = CArticleScanner::Visible(body);
    constexpr std::string_view html = "content-type: text/html";
    const std::size_t type = CArticleScanner::FindNoCase(v, html);
    // A body tag counts only after the HTML content type, and "<body" is 5 characters long.
    const std::size_t tag = type == npos ? npos : CArticleScanner::FindNoCase(v, "<body", type + html.size());
    const std::size_t close = tag == npos ? npos : v.find('>', tag + 5);
    if (close == npos)
    {
        result.assign(body);
        return false;
    }
    // The groups are the text before the type, the text between the type and the tag, the tag's
    // attributes, and the text after '>'.
    const SSpan groups[4] = {{0, type}, {type + html.size(), tag}, {tag + 5, close}, {close + 1, v.size()}};
    StoreMatch(v, groups, 4);
    // Both literals are rewritten in their written case: "<BODY bgcolor=x>" comes out as "<body
    // bgcolor=x>" followed by the text.
    FormatTexts(result, "%sContent-Type: text/html%s<body%s>%s%s",
                {GetMatch(0, 0), GetMatch(0, 1), GetMatch(0, 2), text, GetMatch(0, 3)});
    return true;
}

void CAfxRegExpNNTP::GetDisplayFields(std::string_view header, std::string_view body, std::string& sender,
                                      std::string& email, std::string& subject, std::string& newsgroups,
                                      std::string& date)
{
    // The header map is the method's own; ParseHeaders also clears the match list.
    CHeaderMap headers;
    ParseHeaders(header, body, headers);
    sender = headers["Sender"];
    email = headers["SenderEMail"];
    subject = headers["Subject"];
    newsgroups = headers["Newsgroups"];
    // operator[] gives an empty Date when none was sent, and the CTimeEx conversion is what may
    // raise.
    date = CTimeEx(headers["Date"], CTimeEx::ModeMoment).Format();
}

bool CAfxRegExpNNTP::ParseGroupListLine(std::string_view line, std::string& name, std::int64_t& highest,
                                        std::int64_t& lowest, int& postingFlag)
{
    ClearMatches();
    std::array<SSpan, 4> fields;
    // When the split fails, nothing is assigned.
    if (!CArticleScanner::SplitFields(line, ' ', fields.data(), fields.size()))
        return false;
    StoreMatch(line, fields.data(), fields.size());
    name = GetMatch(0, 0);
    highest = LeadingNumber(GetMatch(0, 1));
    lowest = LeadingNumber(GetMatch(0, 2));
    const std::string& flags = GetMatch(0, 3);
    // The letters are tested in the order y, n, m, so a field holding both y and n gives 1.
    if (Contains(flags, "y"))
        postingFlag = 1;
    else if (Contains(flags, "n"))
        postingFlag = 0;
    else if (Contains(flags, "m"))
        postingFlag = 1;
    return true;
}

bool CAfxRegExpNNTP::ParseOverviewLine(std::string_view line, SOverviewRecord& record)
{
    ClearMatches();
    // Servers whose overview has no Xref field send eight fields; the fields kept are the
    // same ones. A line of fewer than eight fields is no overview line.
    std::array<SSpan, 9> fields;
    std::size_t count = fields.size();
    // Nine fields are tried first, then eight.
    if (!CArticleScanner::SplitFields(line, '\t', fields.data(), count))
    {
        count = 8;
        if (!CArticleScanner::SplitFields(line, '\t', fields.data(), count))
            return false;
    }
    StoreMatch(line, fields.data(), count);
    // Field 5 and any ninth field are not kept.
    record.number = GetMatch(0, 0);
    record.subject = GetMatch(0, 1);
    record.from = GetMatch(0, 2);
    record.date = GetMatch(0, 3);
    record.messageId = GetMatch(0, 4);
    record.byteCount = GetMatch(0, 6);
    record.lineCount = GetMatch(0, 7);
    return true;
}
