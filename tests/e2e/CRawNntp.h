#pragma once
#include <string>
#include <vector>

// A bare NNTP client over a plain socket for checking what the server really
// holds, independent of the program's own transport.
class CRawNntp
{
public:
    CRawNntp(const std::string& host, int port);
    ~CRawNntp();
    CRawNntp(const CRawNntp&) = delete;
    CRawNntp& operator=(const CRawNntp&) = delete;

    const std::string& Greeting() const { return m_greeting; }
    // One line without its line end; throws on a closed connection or a time-out.
    std::string ReadLine();
    // Sends the command and returns the status line.
    std::string Command(const std::string& line);
    // The lines of a multi-line answer up to the end line, dot-stuffing undone.
    std::vector<std::string> ReadBlock();
    // POST with dot-stuffing; returns the final status line.
    std::string Post(const std::string& article);
    // ARTICLE / BODY / HEAD of a number or message-id: status line, then the lines.
    std::vector<std::string> Fetch(const std::string& command);

private:
    int m_fd = -1;
    std::string m_buffer;
    std::string m_greeting;
};
