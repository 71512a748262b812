/*
 * Relays TCP connections from a kernel-chosen loopback port to a fixed upstream loopback port,
 * delaying every received chunk by half the round trip in each direction. The constructor binds
 * and starts an accepting thread. Each accepted client gets its own upstream connection and two
 * lanes, and each lane is served by a reader that stamps chunks with a release time and a writer
 * that sleeps until then and sends. An empty piece carries end of stream or a read error to the
 * writer, which half-closes its side. The destructor stops accepting, shuts every socket down to
 * wake blocked threads, joins them, and only then closes the descriptors.
 */
#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

// A TCP relay on 127.0.0.1 that holds every piece of data for half a round trip
// in each direction before passing it on: a far-away news server made of a near
// one. Bandwidth is not limited; only the delay is added.
class CDelayProxy
{
public:
    // For example, a round trip of 50 gives 25.0 ms each way. Port 0 lets the kernel pick a port,
    // which getsockname then reports. Any failure throws before the accepting thread exists.
    CDelayProxy(int upstreamPort, int roundTripMs) : m_upstreamPort(upstreamPort), m_oneWay(roundTripMs / 2.0)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = Loopback(0);
        socklen_t length = sizeof address;
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listen, 32) != 0 ||
            ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("delay proxy cannot listen");
        m_port = ntohs(address.sin_port);
        m_accepter = std::thread([this] { Accept(); });
    }

    // Shutting down the listening socket makes accept4 fail, so Accept returns. It is joined
    // before m_threads is read, because only that thread adds to the list. Shutting down the relay
    // sockets ends their recv calls, so readers queue end pieces and writers exit. Descriptors are
    // closed only after every join, so no thread uses a closed descriptor.
    ~CDelayProxy()
    {
        m_stopping = true;
        ::shutdown(m_listen, SHUT_RDWR);
        m_accepter.join();
        {
            std::lock_guard<std::mutex> guard(m_lock);
            for (int fd : m_sockets)
                ::shutdown(fd, SHUT_RDWR);
        }
        for (std::thread& thread : m_threads)
            thread.join();
        for (int fd : m_sockets)
            ::close(fd);
        ::close(m_listen);
    }

    CDelayProxy(const CDelayProxy&) = delete;
    CDelayProxy& operator=(const CDelayProxy&) = delete;

    int Port() const { return m_port; }

private:
    using Clock = std::chrono::steady_clock;

    // Data of one direction on its way: pieces stamped with their release time.
    struct CLane
    {
        std::mutex lock;
        std::condition_variable ready;
        std::deque<std::pair<Clock::time_point, std::string>> pieces; // empty text: the end
    };

    static sockaddr_in Loopback(int port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    // If the upstream connect fails, both sockets are closed and that client is dropped.
    void Accept()
    {
        while (!m_stopping)
        {
            int client = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = Loopback(m_upstreamPort);
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            {
                ::close(client);
                ::close(server);
                continue;
            }
            // TCP_NODELAY stops small command and reply lines from being held back, which would
            // add delay beyond the configured one.
            int one = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // m_lock guards the socket list against the destructor, which reads it under the same
            // lock.
            std::lock_guard<std::mutex> guard(m_lock);
            m_sockets.push_back(client);
            m_sockets.push_back(server);
            Relay(client, server);
            Relay(server, client);
        }
    }

    // Two threads per direction: one reads and stamps, one waits and writes.
    void Relay(int from, int to)
    {
        // The lane is shared, so it lives until the later of its two threads finishes.
        auto lane = std::make_shared<CLane>();
        m_threads.emplace_back([this, from, lane] { Read(from, *lane); });
        m_threads.emplace_back([to, lane] { Write(to, *lane); });
    }

    // The release time is taken at receipt under the lane lock, so pieces enter the queue with
    // non-decreasing times and the writer can serve them front first. For example, 25.0 ms becomes
    // 25,000 µs.
    void Read(int from, CLane& lane)
    {
        std::vector<char> buffer(256 * 1024);
        for (;;)
        {
            ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
            std::lock_guard<std::mutex> guard(lane.lock);
            auto release = Clock::now() + std::chrono::microseconds(static_cast<long long>(m_oneWay * 1000));
            lane.pieces.emplace_back(release, n > 0 ? std::string(buffer.data(), static_cast<size_t>(n))
                                                    : std::string());
            lane.ready.notify_one();
            if (n <= 0)
                return;
        }
    }

    // The piece is taken under the lock but waited for outside it, so the reader keeps queuing
    // meanwhile. sleep_until returns at once for times already past. The send loop finishes
    // partial sends. MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE, and
    // on that error the writer stops and the rest of the lane is not sent.
    static void Write(int to, CLane& lane)
    {
        for (;;)
        {
            std::pair<Clock::time_point, std::string> piece;
            {
                std::unique_lock<std::mutex> guard(lane.lock);
                lane.ready.wait(guard, [&] { return !lane.pieces.empty(); });
                piece = std::move(lane.pieces.front());
                lane.pieces.pop_front();
            }
            std::this_thread::sleep_until(piece.first);
            if (piece.second.empty())
            {
                ::shutdown(to, SHUT_WR);
                return;
            }
            for (size_t sent = 0; sent < piece.second.size();)
            {
                ssize_t n = ::send(to, piece.second.data() + sent, piece.second.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += static_cast<size_t>(n);
            }
        }
    }

    int m_upstreamPort;
    // Half the round trip, in milliseconds.
    double m_oneWay; // milliseconds
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_accepter;
    std::mutex m_lock;
    std::vector<int> m_sockets;
    std::vector<std::thread> m_threads; // added by the accepting thread only
};
