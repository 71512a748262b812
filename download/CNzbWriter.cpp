/*
 * Builds an NZB document as one string: a fixed declaration, DOCTYPE and root, then for each entry
 * a file element with its escaped poster and subject, its date as a number, its groups, and its
 * segments with byte count, number and message-id. WriteFile hands the finished text to
 * ReplaceFileContent.
 */
#include "download/CNzbWriter.h"

#include "download/PipelineFiles.h"

std::string CNzbWriter::Escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Bytes are read as unsigned, so UTF-8 bytes above 0x7F pass unchanged. For example, "a<b"
    // becomes "a&lt;b", and a newline becomes a space.
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // Control characters are not allowed in XML 1.0 at all.
            if (c >= 0x20 || c == '\t')
                out += static_cast<char>(c);
            else
                out += ' ';
        }
    }
    return out;
}

std::string CNzbWriter::Write(const std::vector<SFile>& files)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                      "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" "
                      "\"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">\n"
                      "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n";
    for (const SFile& entry : files)
    {
        const CNzbFile& file = entry.file;
        // Attributes are double-quoted, which is why the double quote is escaped and the
        // apostrophe is not.
        xml += " <file poster=\"" + Escape(file.poster) + "\" date=\"" + std::to_string(entry.date) +
               "\" subject=\"" + Escape(file.subject) + "\">\n  <groups>\n";
        for (const std::string& group : file.groups)
            xml += "   <group>" + Escape(group) + "</group>\n";
        xml += "  </groups>\n  <segments>\n";
        for (const CNzbSegment& segment : file.segments)
            xml += "   <segment bytes=\"" + std::to_string(segment.bytes) + "\" number=\"" +
                   std::to_string(segment.number) + "\">" + Escape(segment.messageId) + "</segment>\n";
        xml += "  </segments>\n </file>\n";
    }
    return xml + "</nzb>\n";
}

void CNzbWriter::WriteFile(const std::string& path, const std::vector<SFile>& files)
{
    ReplaceFileContent(path, Write(files));
}
