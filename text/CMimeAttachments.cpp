#include "text/CMimeAttachments.h"

#include "text/CMimeHeader.h"

namespace
{
constexpr std::size_t npos = std::string_view::npos;
// A part header longer than this is not a part header.
constexpr std::size_t kMaxHeaderLines = 64;

// The types the parser has always taken as files when the part names one.
const char* const kFileTypes[] = {"application/octet-stream", "application/x-msdownload", "image/jpeg",
                                  "image/gif"};

std::size_t LineEnd(std::string_view text, std::size_t at)
{
    const std::size_t lf = text.find('\n', at);
    return lf == npos ? text.size() : lf + 1;
}

// The line without its line break.
std::string_view LineAt(std::string_view text, std::size_t at)
{
    std::string_view line = text.substr(at, LineEnd(text, at) - at);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// "Name:" at the start of a line, the name made of the characters of a field name.
std::size_t FieldNameLength(std::string_view line)
{
    std::size_t i = 0;
    while (i < line.size() && line[i] > ' ' && line[i] < 127 && line[i] != ':')
        ++i;
    return i > 0 && i < line.size() && line[i] == ':' ? i : 0;
}

bool IsContinuation(std::string_view line)
{
    return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

// A name as a parameter of the decoder's type line: no quote, backslash or control character.
std::string QuotableName(const std::string& name)
{
    std::string quotable = name;
    for (char& c : quotable)
        if (c == '"' || c == '\\' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7F)
            c = '_';
    return quotable;
}
} // namespace

std::size_t CMimeAttachments::PartHeaderStart(std::string_view text, std::size_t typeLine)
{
    // The part's fields before its Content-Type line (Content-Disposition often comes first).
    std::size_t start = typeLine;
    for (std::size_t lines = 0; start > 0 && lines < kMaxHeaderLines; ++lines)
    {
        const std::size_t previousEnd = start - 1; // the LF that ends the previous line
        const std::size_t lf = previousEnd == 0 ? npos : text.rfind('\n', previousEnd - 1);
        const std::size_t previous = lf == npos ? 0 : lf + 1;
        const std::string_view line = LineAt(text, previous);
        if (!(FieldNameLength(line) > 0 && line.compare(0, 2, "--") != 0) && !IsContinuation(line))
            break;
        start = previous;
    }
    // A continuation cannot open the part.
    while (start < typeLine && IsContinuation(LineAt(text, start)))
        start = LineEnd(text, start);
    return start;
}

std::size_t CMimeAttachments::ReadPartHeader(std::string_view text, std::size_t start, SPartHeader& header)
{
    std::string* current = nullptr;
    std::size_t at = start;
    for (std::size_t lines = 0; at < text.size() && lines < kMaxHeaderLines; ++lines)
    {
        const std::string_view line = LineAt(text, at);
        const std::size_t next = LineEnd(text, at);
        if (line.empty())
            return next == at ? npos : next; // the empty line ends the part header
        if (IsContinuation(line) && current)
            current->append(line);
        else if (const std::size_t nameLength = FieldNameLength(line); nameLength > 0)
        {
            std::string name(line.substr(0, nameLength));
            for (char& c : name)
                c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            current = name == "content-type"                ? &header.contentType
                      : name == "content-disposition"       ? &header.disposition
                      : name == "content-transfer-encoding" ? &header.transferEncoding
                                                            : nullptr;
            if (current)
                current->assign(line.substr(nameLength + 1));
        }
        else
            return npos; // not a header line: no part here
        at = next;
    }
    return npos;
}

bool CMimeAttachments::IsAttachment(const SPartHeader& header, std::string& name)
{
    if (CMimeHeader::MainValue(header.transferEncoding) != "base64")
        return false;
    name = CMimeHeader::Parameter(header.disposition, "filename");
    if (name.empty())
        name = CMimeHeader::Parameter(header.contentType, "name");
    if (name.empty())
        return false;
    if (CMimeHeader::MainValue(header.disposition) == "attachment")
        return true;
    const std::string type = CMimeHeader::MainValue(header.contentType);
    for (const char* fileType : kFileTypes)
        if (type == fileType)
            return true;
    return false;
}

void CMimeAttachments::Find(std::string_view body, std::vector<SMimeAttachment>& found)
{
    found.clear();
    const std::string_view v = CArticleScanner::Visible(body);
    std::size_t from = 0;
    for (std::size_t at = CArticleScanner::FindNoCase(v, "content-type:", from); at != npos;
         at = CArticleScanner::FindNoCase(v, "content-type:", from))
    {
        from = at + 1;
        if (at > 0 && v[at - 1] != '\n')
            continue;
        const std::size_t start = PartHeaderStart(v, at);
        SPartHeader header;
        const std::size_t data = ReadPartHeader(v, start, header);
        std::string name;
        if (data == npos || !IsAttachment(header, name))
            continue;
        // The data runs to the next line that starts with "--": the boundary.
        std::size_t boundary = data;
        while (boundary < v.size() && v.compare(boundary, 2, "--") != 0)
            boundary = LineEnd(v, boundary);
        const std::size_t end = boundary < v.size() ? LineEnd(v, boundary) : npos;
        // Without a complete boundary line after it no later part has one either.
        if (end == npos || v[end - 1] != '\n')
            return;
        SMimeAttachment part;
        part.span = SSpan{start, end};
        part.name = name;
        const std::string type = CMimeHeader::MainValue(header.contentType);
        part.block = "Content-Type: " + (type.empty() ? std::string("application/octet-stream") : type) +
                     "; name=\"" + QuotableName(name) + "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
        part.block.append(v.substr(data, end - data));
        found.push_back(std::move(part));
        from = end;
    }
}
