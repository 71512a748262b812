/*
 * Reads an NZB file into a CNzbDocument with libxml2 under limits on size, counts and lengths.
 * ReadFile loads the file in 64 KiB pieces up to MaxDocumentBytes and hands the text to Parse.
 * Parse refuses entity declarations, parses without network access, checks that the root is "nzb"
 * and lets CDocumentBuilder walk the file elements. The builder keeps state across the whole
 * document: the names already given and a running segment count. Bad segments and files without
 * usable segments are noted in skipped, while too many files or segments raise an error.
 */
#include "download/CNzbReader.h"

#include "core/CCustomException.h"
#include "core/FileOps.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace
{
using CXmlDoc = std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)>;

bool Named(const xmlNode* node, const char* name)
{
    // True only for an element whose name matches exactly.
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

// Text and CDATA children only: an entity reference is never followed.
std::string TextOf(const xmlNode* node, size_t limit)
{
    // Once the text passes the limit, limit + 1 characters are returned, so a caller can tell it
    // was cut. Example: a limit of 512 and 600 characters give 513.
    std::string text;
    for (const xmlNode* child = node->children; child; child = child->next)
    {
        if ((child->type != XML_TEXT_NODE && child->type != XML_CDATA_SECTION_NODE) || !child->content)
            continue;
        text += reinterpret_cast<const char*>(child->content);
        if (text.size() > limit)
            return text.substr(0, limit + 1);
    }
    return text;
}

std::string Attribute(const xmlNode* node, const char* name)
{
    // The attribute node is walked like an element, since its value lives in text children. A
    // missing attribute gives an empty string.
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
    {
        if (xmlStrcmp(attribute->name, reinterpret_cast<const xmlChar*>(name)) == 0 && attribute->children)
            return TextOf(reinterpret_cast<const xmlNode*>(attribute), 4096);
    }
    return {};
}

std::optional<uint64_t> Number(std::string_view text, uint64_t maximum)
{
    uint64_t value = 0;
    // The whole text must be digits: "12 ", "" and values above maximum all give nullopt, as does
    // overflow, which from_chars reports as an error.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value > maximum)
        return std::nullopt;
    return value;
}

std::string Trimmed(std::string_view text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(blanks) - first + 1));
}

// "name (2).ext" for the second file of the same name.
std::string Numbered(const std::string& name, int count)
{
    // Example: "a.tar.gz" with 2 gives "a.tar (2).gz". ".bashrc", whose dot is at 0, gives
    // ".bashrc (2)", and "readme" gives "readme (2)".
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        dot = name.size();
    return name.substr(0, dot) + " (" + std::to_string(count) + ")" + name.substr(dot);
}

class CDocumentBuilder
{
public:
    CNzbDocument Build(const xmlNode* root)
    {
        for (const xmlNode* node = root->children; node; node = node->next)
        {
            if (Named(node, "file"))
                AddFile(node);
        }
        return std::move(m_document);
    }

private:
    void AddFile(const xmlNode* node)
    {
        CNzbFile file;
        file.subject = Attribute(node, "subject");
        file.poster = Attribute(node, "poster");
        // A file may hold several groups or segments elements; each is added in turn.
        for (const xmlNode* part = node->children; part; part = part->next)
        {
            if (Named(part, "groups"))
                AddGroups(part, file);
            else if (Named(part, "segments"))
                AddSegments(part, file);
        }
        // A file without any accepted segment is left out of files.
        if (file.segments.empty())
        {
            m_document.skipped.push_back("File \"" + file.subject + "\": no usable segment; skipped.");
            return;
        }
        // Only files with segments count toward MaxFiles; the file past the limit raises.
        if (m_document.files.size() >= CNzbReader::MaxFiles)
            RaiseError("The NZB file lists more than " + std::to_string(CNzbReader::MaxFiles) + " files.");
        // Segments are kept in ascending number order, which the joiner relies on to walk them.
        std::sort(file.segments.begin(), file.segments.end(),
                  [](const CNzbSegment& a, const CNzbSegment& b) { return a.number < b.number; });
        file.name = UniqueName(CNzbReader::NameFromSubject(file.subject));
        m_document.files.push_back(std::move(file));
    }

    void AddGroups(const xmlNode* node, CNzbFile& file)
    {
        for (const xmlNode* group = node->children; group; group = group->next)
        {
            // Group names are trimmed, must contain no blank, and at most 64 are kept per file.
            std::string name = Trimmed(TextOf(group, 512));
            if (Named(group, "group") && !name.empty() && file.groups.size() < 64 &&
                name.find_first_of(" \t\r\n") == std::string::npos)
                file.groups.push_back(name);
        }
    }

    void AddSegments(const xmlNode* node, CNzbFile& file)
    {
        // Numbers from earlier segments elements of the same file seed the set, so a duplicate
        // across elements is caught too.
        std::set<uint64_t> numbers;
        for (const CNzbSegment& segment : file.segments)
            numbers.insert(segment.number);
        for (const xmlNode* part = node->children; part; part = part->next)
        {
            if (!Named(part, "segment"))
                continue;
            // Every segment element counts toward the limit, even those skipped below.
            if (++m_segments > CNzbReader::MaxSegments)
                RaiseError("The NZB file lists more than " + std::to_string(CNzbReader::MaxSegments) +
                           " segments.");
            CNzbSegment segment;
            // Segment numbers must lie from 1 to 1000000. The extra 8 characters of text leave
            // room for blanks and angle brackets that CleanMessageId removes.
            std::optional<uint64_t> number = Number(Attribute(part, "number"), 1000000);
            std::string id = CNzbReader::CleanMessageId(TextOf(part, CNzbReader::MaxMessageIdLength + 8));
            const std::string where = "File \"" + file.subject + "\", segment " + Attribute(part, "number");
            if (!number || *number == 0)
                Skip(where + ": no valid segment number; skipped.");
            else if (id.empty())
                Skip(where + ": not a valid message-id; skipped.");
            else if (!numbers.insert(*number).second)
                Skip(where + ": segment number listed twice; the second is skipped.");
            else
            {
                segment.number = *number;
                // A missing or invalid byte count is stored as 0.
                segment.bytes = Number(Attribute(part, "bytes"), UINT64_MAX).value_or(0);
                segment.messageId = std::move(id);
                file.segments.push_back(std::move(segment));
            }
        }
    }

    void Skip(std::string line)
    {
        // A hostile file must not grow the list without bound.
        if (m_document.skipped.size() < 1000)
            m_document.skipped.push_back(std::move(line));
    }

    std::string UniqueName(const std::string& name)
    {
        std::string unique = name;
        // Example: three files named "a.rar" become "a.rar", "a (2).rar" and "a (3).rar"; a
        // numbered name already taken is passed over.
        for (int count = 2; !m_names.insert(unique).second; ++count)
            unique = Numbered(name, count);
        return unique;
    }

    CNzbDocument m_document;
    std::set<std::string> m_names;
    size_t m_segments = 0;
};

// Entity declarations are refused before the parser sees them: nothing can expand.
bool DeclaresEntities(std::string_view xml)
{
    // A plain text search, so the declaration is refused even inside a comment or CDATA.
    return xml.find("<!ENTITY") != std::string_view::npos;
}
} // namespace

CNzbDocument CNzbReader::ReadFile(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        RaiseError("Failed to open file " + path);
    std::string text;
    char piece[65536];
    for (size_t length; (length = std::fread(piece, 1, sizeof piece, file.get())) > 0;)
    {
        // The check comes before the append, so the text never grows past MaxDocumentBytes.
        if (text.size() + length > MaxDocumentBytes)
            RaiseError("The NZB file " + path + " is larger than " + std::to_string(MaxDocumentBytes >> 20) +
                       " MB.");
        text.append(piece, length);
    }
    return Parse(text);
}

CNzbDocument CNzbReader::Parse(std::string_view xml)
{
    // Text passed in directly gets the same size limit as text read from a file.
    if (xml.size() > MaxDocumentBytes)
        RaiseError("The NZB file is larger than " + std::to_string(MaxDocumentBytes >> 20) + " MB.");
    if (DeclaresEntities(xml))
        RaiseError("The NZB file declares XML entities; it is not read.");
    // NONET blocks network loads, NOERROR and NOWARNING silence libxml2's reports, and NOCDATA
    // merges CDATA into text nodes.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    CXmlDoc doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "nzb", nullptr, options), xmlFreeDoc);
    if (!doc)
        RaiseError("The NZB file is not well-formed XML.");
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || !Named(root, "nzb"))
        RaiseError("The file is not an NZB file (its root element is not \"nzb\").");
    CNzbDocument document = CDocumentBuilder().Build(root);
    if (document.files.empty())
        RaiseError("The NZB file lists no file with a usable segment.");
    return document;
}

std::string CNzbReader::CleanMessageId(std::string_view text)
{
    // Example: "  <abc@host>  " gives "abc@host". Text too long, or with blanks, controls or angle
    // brackets left inside, gives an empty string.
    std::string id = Trimmed(text);
    if (id.size() >= 2 && id.front() == '<' && id.back() == '>')
        id = id.substr(1, id.size() - 2);
    if (id.empty() || id.size() > MaxMessageIdLength)
        return {};
    for (unsigned char c : id)
    {
        // A blank or control character would split or end the request line.
        if (c <= 0x20 || c == 0x7f || c == '<' || c == '>')
            return {};
    }
    return id;
}

std::string CNzbReader::NameFromSubject(std::string_view subject)
{
    // The first quoted text is the name. Example: "[1/5] \"x.rar\" yEnc (1/30)" gives "x.rar".
    // Empty quotes fall through to the other path.
    size_t open = subject.find('"');
    size_t close = open == std::string_view::npos ? open : subject.find('"', open + 1);
    std::string name;
    if (close != std::string_view::npos && close > open + 1)
        name = std::string(subject.substr(open + 1, close - open - 1));
    else
    {
        // Example: "file.bin yEnc (1/9)" loses "(1/9)" and then "yEnc", leaving "file.bin".
        name = Trimmed(subject);
        // "name yEnc (1/9)": the part counter and the encoding are not the name.
        size_t paren = name.rfind('(');
        if (paren != std::string::npos && name.back() == ')')
            name = Trimmed(name.substr(0, paren));
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, "yEnc") == 0)
            name = Trimmed(name.substr(0, name.size() - 4));
    }
    // A name with folders keeps only its last part.
    size_t slash = name.find_last_of("/\\");
    // Example: "dir/sub\\x.bin" gives "x.bin". MakeSafeComponent then limits the name to 200
    // characters, and "unnamed" is the fallback it is given.
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    return MakeSafeComponent(name, 200, "unnamed");
}
