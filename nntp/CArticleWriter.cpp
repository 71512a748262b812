/*
 * Gathers article lines in m_buffer, adding CR LF and optional dot stuffing, and hands the buffer
 * to the sink in blocks of at least BlockSize bytes or on an explicit Flush. Text splits raw text
 * into lines and feeds them to Line. The first sink failure sets m_failed, after which all further
 * input is dropped.
 */
#include "nntp/CArticleWriter.h"

CArticleWriter::CArticleWriter(Sink sink, bool dotStuffing)
    : m_sink(std::move(sink)), m_dotStuffing(dotStuffing)
{
    // The extra 1024 bytes let the line that crosses the threshold usually fit without a
    // reallocation.
    m_buffer.reserve(BlockSize + 1024);
}

void CArticleWriter::Line(std::string_view line)
{
    if (m_failed)
        return;
    // For example, ".x" is written as "..x\r\n"; an empty line gets no dot.
    if (m_dotStuffing && !line.empty() && line.front() == '.')
        m_buffer.push_back('.');
    m_buffer.append(line);
    m_buffer.append("\r\n");
    // A flush happens once the buffer reaches 256 KiB, so a block can exceed BlockSize by one
    // line.
    if (m_buffer.size() >= BlockSize)
        Flush();
}

void CArticleWriter::Text(std::string_view text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        // The next start is taken before end is replaced, so the last line without LF still ends
        // the loop at text.size().
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        // One CR before the LF is dropped: "a\r\n\nb" gives "a", "" and "b". Empty text writes
        // nothing.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        Line(line);
        start = next;
    }
}

bool CArticleWriter::Flush()
{
    if (!m_failed && !m_buffer.empty())
    {
        if (m_sink(m_buffer))
            m_written += m_buffer.size();
        else
            m_failed = true;
    }
    // The buffer is emptied even when the sink failed, so failed output is discarded; m_written
    // counts only delivered bytes.
    m_buffer.clear();
    return !m_failed;
}
