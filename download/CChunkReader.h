#pragma once
#include "core/CFileDescriptor.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Reads a file in large pieces that end at a line boundary, into a buffer the
// caller keeps between files (fresh pages cost more than the decoding). A line
// longer than the whole buffer comes in cut pieces; ContinuesLine() tells.
class CChunkReader
{
public:
    CChunkReader(std::vector<char>& buffer, size_t capacity);
    ~CChunkReader();
    CChunkReader(const CChunkReader&) = delete;
    CChunkReader& operator=(const CChunkReader&) = delete;

    // False when the file cannot be opened (errno tells why).
    bool Open(const std::string& path, uint64_t offset = 0);
    // The next piece; empty at the end of the file or after a read error.
    std::string_view Next();
    // File position of the first byte of the last piece.
    uint64_t Offset() const { return m_pieceOffset; }
    // True when the last piece continues a line cut at the end of the one before.
    bool ContinuesLine() const { return m_continuesLine; }
    bool Failed() const { return m_failed; }

private:
    std::vector<char>& m_buffer;
    CFileDescriptor m_file;
    size_t m_used = 0;     // bytes held in the buffer
    size_t m_consumed = 0; // bytes of it handed out by the last Next()
    uint64_t m_pieceOffset = 0;
    uint64_t m_bufferOffset = 0;
    bool m_eof = false;
    bool m_failed = false;
    bool m_continuesLine = false;
    bool m_lastEndedLine = true;
};
