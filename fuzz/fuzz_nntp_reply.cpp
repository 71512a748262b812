// The NNTP reply and line readers over a socket pair: the input is everything the
// server says, then it closes. A status code is three digits or none.
#include "fuzz/CFuzzFolder.h"
#include "nntp/CNNTPClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Large enough to hold a whole input in the socket: the peer writes it at once.
constexpr size_t kMaxInput = 128 * 1024;

bool Feed(CNNTPClient& client, const uint8_t* data, size_t size)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return false;
    int room = static_cast<int>(kMaxInput * 2);
    ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    for (size_t sent = 0; sent < size;)
    {
        ssize_t n = ::send(pair[1], data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    ::close(pair[1]);
    client.Socket().Adopt(pair[0]);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFolder folder;
    if (size < 1 || size > kMaxInput)
        return 0;
    const int use = data[0] % 4;
    CNNTPClient client;
    if (!Feed(client, data + 1, size - 1))
        return 0;
    client.Socket().SetReceiveTimeout(1);
    std::string line;
    int code = client.ReadStatusLine(line, 1);
    if (code != -1 && code != CNNTPClient::InvalidStatus && (code < 100 || code > 599))
    {
        std::fprintf(stderr, "status %d from \"%s\"\n", code, line.c_str());
        std::abort();
    }
    if (use == 0)
        while (client.ReadWholeLine(line, 1) != CNNTPClient::ELine::None)
            ;
    else if (use == 1)
    {
        char buffer[97];
        while (client.ReadLine(buffer, sizeof buffer, 1) > 0)
            ;
    }
    else if (use == 2)
        client.ReceiveArticleBody(folder.Path() + "/article");
    else
        while (client.ReadWholeLine(line, 1, 300) != CNNTPClient::ELine::None)
            ;
    return 0;
}
