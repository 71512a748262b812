/*
 * Hands out a file in pieces that end after their last line feed, using a buffer the caller owns.
 * Open must come first. Each Next moves the bytes not yet handed out to the front, refills behind
 * them, and keeps file offsets for Offset().
 */
#include "download/CChunkReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

CChunkReader::CChunkReader(std::vector<char>& buffer, size_t capacity) : m_buffer(buffer)
{
    // The buffer only grows, so a larger buffer from earlier use is kept.
    if (m_buffer.size() < capacity)
        m_buffer.resize(capacity);
}

CChunkReader::~CChunkReader() = default;

bool CChunkReader::Open(const std::string& path, uint64_t offset)
{
    m_file = CFileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!m_file.IsOpen())
        return false;
    if (offset && ::lseek(m_file.Get(), static_cast<off_t>(offset), SEEK_SET) < 0)
    {
        m_failed = true;
        return false;
    }
    m_bufferOffset = m_pieceOffset = offset;
    return true;
}

std::string_view CChunkReader::Next()
{
    if (!m_file.IsOpen() || m_failed)
        return {};
    // Keep the unfinished line and fill up behind it.
    std::memmove(m_buffer.data(), m_buffer.data() + m_consumed, m_used - m_consumed);
    m_bufferOffset += m_consumed;
    m_used -= m_consumed;
    m_consumed = 0;
    while (!m_eof && m_used < m_buffer.size())
    {
        ssize_t got = ::read(m_file.Get(), m_buffer.data() + m_used, m_buffer.size() - m_used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
        {
            m_failed = true;
            return {};
        }
        if (got == 0)
            m_eof = true;
        m_used += static_cast<size_t>(got);
    }
    if (m_used == 0)
        return {};
    size_t end = m_used;
    // At end of file the rest goes out whole. A full buffer without a line feed also goes out
    // whole, as a cut line.
    if (!m_eof)
    {
        const void* lastFeed = ::memrchr(m_buffer.data(), '\n', m_used);
        if (lastFeed)
            end = static_cast<size_t>(static_cast<const char*>(lastFeed) - m_buffer.data()) + 1;
    }
    m_consumed = end;
    m_pieceOffset = m_bufferOffset;
    // After a piece ending mid-line, the next one reports ContinuesLine() true.
    m_continuesLine = !m_lastEndedLine;
    m_lastEndedLine = m_buffer[end - 1] == '\n';
    return {m_buffer.data(), end};
}
