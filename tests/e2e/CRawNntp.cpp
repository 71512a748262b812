/*
 * Speaks NNTP directly over a blocking TCP socket. The constructor connects and consumes the
 * greeting. Every read goes through ReadLine, which hands out CRLF-terminated lines from m_buffer
 * and refills it from the socket, so bytes past one line wait for the next call. Command sends one
 * line and reads the status. Fetch and ReadBlock read the multi-line body that follows a 2xx
 * status, and Post drives the two-step POST exchange. The destructor sends QUIT without waiting
 * for a reply.
 */
#include "CRawNntp.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

CRawNntp::CRawNntp(const std::string& host, int port)
{
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (m_fd < 0 || inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1 ||
        connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        if (m_fd >= 0)
            close(m_fd);
        throw std::runtime_error("cannot connect to " + host + ":" + std::to_string(port));
    }
    // Reading the greeting here means the first Command's reply is its own status, not the
    // greeting.
    m_greeting = ReadLine();
}

CRawNntp::~CRawNntp()
{
    if (m_fd >= 0)
    {
        const char quit[] = "QUIT\r\n";
        (void)!send(m_fd, quit, sizeof quit - 1, MSG_NOSIGNAL);
        close(m_fd);
    }
}

std::string CRawNntp::ReadLine()
{
    for (;;)
    {
        const auto end = m_buffer.find("\r\n");
        if (end != std::string::npos)
        {
            std::string line = m_buffer.substr(0, end);
            m_buffer.erase(0, end + 2);
            return line;
        }
        pollfd p{m_fd, POLLIN, 0};
        // The 30 s limit applies to each wait for more data, not to the whole line.
        if (poll(&p, 1, 30000) != 1)
            throw std::runtime_error("no answer from the news server within 30 s");
        char chunk[65536];
        const ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
        // 0 is an orderly close and a negative value is an error; either way, any partial line
        // left in m_buffer is dropped.
        if (got <= 0)
            throw std::runtime_error("the news server closed the connection");
        m_buffer.append(chunk, static_cast<size_t>(got));
    }
}

std::string CRawNntp::Command(const std::string& line)
{
    const std::string wire = line + "\r\n";
    if (send(m_fd, wire.data(), wire.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(wire.size()))
        throw std::runtime_error("cannot send to the news server");
    return ReadLine();
}

std::vector<std::string> CRawNntp::ReadBlock()
{
    std::vector<std::string> lines;
    for (std::string line = ReadLine(); line != "."; line = ReadLine())
        lines.push_back(line.rfind("..", 0) == 0 ? line.substr(1) : line);
    return lines;
}

std::string CRawNntp::Post(const std::string& article)
{
    const std::string reply = Command("POST");
    // Any reply other than 340 is returned at once, and the article is not sent.
    if (reply.rfind("340", 0) != 0)
        return reply;
    std::string wire;
    size_t start = 0;
    // Lines are split at CRLF, and a line starting with '.' gains an extra dot. A trailing CRLF
    // adds no empty line, because start moves past the end. Command appends the final CRLF after
    // ".", which forms the terminator.
    while (start < article.size())
    {
        size_t end = article.find("\r\n", start);
        if (end == std::string::npos)
            end = article.size();
        const std::string line = article.substr(start, end - start);
        wire += (line.rfind('.', 0) == 0 ? "." : "") + line + "\r\n";
        start = end + 2;
    }
    wire += ".";
    return Command(wire);
}

std::vector<std::string> CRawNntp::Fetch(const std::string& command)
{
    const std::string status = Command(command);
    std::vector<std::string> result{status};
    // Only a 2xx status other than 205 is followed by a block. For example, "220 ..." reads the
    // lines, while "430 ..." returns the status alone.
    if (status.size() >= 3 && status[0] == '2' && status.compare(0, 3, "205") != 0)
    {
        auto lines = ReadBlock();
        result.insert(result.end(), lines.begin(), lines.end());
    }
    return result;
}
