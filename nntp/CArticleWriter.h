#pragma once
#include <functional>
#include <string>
#include <string_view>

// Turns lines into the wire form of an article: CR LF line ends and, for NNTP,
// a doubled leading dot. Output is gathered into large blocks before it goes to
// the sink, so a big article costs few sends. Once the sink fails, the rest is
// dropped and Failed() says so.
class CArticleWriter
{
public:
    // Takes one block of output; false when it could not be delivered.
    using Sink = std::function<bool(std::string_view)>;

    CArticleWriter(Sink sink, bool dotStuffing);

    void Line(std::string_view line);
    // Text with LF or CR LF line ends, one line per piece; a last line end is optional.
    void Text(std::string_view text);
    // Sends what is gathered; false when the sink failed at any point.
    bool Flush();
    bool Failed() const { return m_failed; }
    unsigned long long BytesWritten() const { return m_written; }

private:
    static constexpr size_t BlockSize = 256 * 1024;

    Sink m_sink;
    bool m_dotStuffing;
    bool m_failed = false;
    std::string m_buffer;
    unsigned long long m_written = 0;
};
