/*
 * Runs one nonblocking TCP connection, optionally wrapped in TLS, and bounds every wait with poll
 * deadlines. Incoming bytes collect in a 256 KiB buffer between m_begin and m_end. Fill appends to
 * that buffer, Buffered exposes it and Consume advances past it, so line readers parse in place.
 * Receive, WaitForData and Drain are built on Fill. Every read and write goes through m_tls once
 * StartTls has succeeded, and through the raw descriptor before that. CloseSocket resets all of
 * this state, so the object can connect again.
 */
#include "nntp/CSocketClient.h"

#include "nntp/CTlsSession.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// Large enough that a big article arrives in few reads.
constexpr size_t BufferSize = 256 * 1024;
// Returned by ResolveHost on every failure path.
constexpr int ResolveFailed = 7;
constexpr int DefaultReceiveSeconds = 60;

using Clock = std::chrono::steady_clock;

// Clamps at 0 so that poll, which treats a negative time-out as waiting forever, is never given
// one after a deadline passes.
int RemainingMs(Clock::time_point deadline)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}
} // namespace

CSocketClient::CSocketClient() : m_buffer(BufferSize) {}

CSocketClient::~CSocketClient()
{
    CloseSocket();
}

// Everything up to the last '@' is dropped, so "user@host" resolves "host". A name that is empty
// after this fails without calling the resolver.
int CSocketClient::ResolveHost(const std::string& name, std::string& address, std::string* why)
{
    address.clear();
    std::string host = name;
    size_t at = host.rfind('@');
    if (at != std::string::npos)
        host.erase(0, at + 1);
    if (host.empty())
    {
        if (why)
            *why = "no host name";
        return ResolveFailed;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); rc != 0 || !found)
    {
        if (why)
            *why = rc != 0 ? ::gai_strerror(rc) : "no address";
        return ResolveFailed;
    }
    char text[NI_MAXHOST] = {};
    // Only the first address the resolver returns is kept, turned into numeric text. A failure
    // here returns without setting why.
    int rc = ::getnameinfo(found->ai_addr, found->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST);
    ::freeaddrinfo(found);
    if (rc != 0)
        return ResolveFailed;
    address = text;
    return 0;
}

int CSocketClient::Connect(const std::string& address, int port, int timeoutSeconds)
{
    CloseSocket();
    // Preset so that the early returns for bad input or an unparsable address report "no address".
    m_connectError = "no address";
    if (address.empty() || port <= 0 || port > 65535)
        return -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found)
        return -1;
    // Nonblocking from the start. The connect below may therefore return EINPROGRESS, and every
    // later read and write relies on EAGAIN rather than blocking.
    int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
    {
        m_connectError = std::strerror(errno);
        ::freeaddrinfo(found);
        return -1;
    }
    int rc = ::connect(fd, found->ai_addr, found->ai_addrlen);
    ::freeaddrinfo(found);
    if (rc != 0 && errno != EINPROGRESS)
    {
        m_connectError = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    m_fd = fd;
    if (rc != 0)
    {
        // A pending connect is finished by waiting for writability and then reading SO_ERROR. With
        // timeoutSeconds 0 and the default 60 s receive time-out, the wait is 60,000 ms.
        int waitMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : ReceiveTimeoutMs();
        int error = 0;
        socklen_t length = sizeof error;
        const bool answered = WaitIo(true, waitMs);
        if (!answered || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        {
            // For example, waitMs 10000 gives "no answer within 10 seconds". A socket that
            // answered reports the SO_ERROR text.
            m_connectError = !answered ? "no answer within " + std::to_string(waitMs / 1000) + " seconds"
                                       : std::strerror(error != 0 ? error : errno);
            CloseSocket();
            return -1;
        }
    }
    m_connectError.clear();
    // Re-applies the stored low-latency choice, because socket options do not carry over from a
    // closed descriptor.
    SetLowLatency(m_lowLatency);
    return 0;
}

bool CSocketClient::StartTls(const CTlsOptions& options, const std::string& hostName, int timeoutSeconds)
{
    m_tlsError.clear();
    if (m_fd < 0)
    {
        m_tlsError = "not connected";
        return false;
    }
    // Anything buffered in the clear before the handshake would be a peer's injection.
    m_begin = m_end = 0;
    // m_tls is set only after a successful handshake, so IsTls stays false and the socket is
    // closed when the handshake fails.
    auto tls = std::make_unique<CTlsSession>();
    int waitMs = timeoutSeconds > 0 ? timeoutSeconds * 1000 : ReceiveTimeoutMs();
    if (!tls->Handshake(m_fd, options, hostName, waitMs, m_tlsError))
    {
        CloseSocket();
        return false;
    }
    m_tls = std::move(tls);
    return true;
}

int CSocketClient::Send(std::string_view data)
{
    if (m_fd < 0)
        return -1;
    // One deadline covers the whole send, not each chunk. A slow peer therefore has the receive
    // time-out in total to accept all the data.
    auto deadline = Clock::now() + std::chrono::milliseconds(ReceiveTimeoutMs());
    while (!data.empty())
    {
        // Chunks are capped at 1 MiB so the length fits the int parameters of the TLS write.
        int chunk = static_cast<int>(std::min<size_t>(data.size(), 1 << 20));
        int sent;
        bool wantRead = false;
        if (m_tls)
        {
            sent = m_tls->Write(data.data(), chunk);
            // A TLS write can need incoming data first, so the wait below then polls for
            // readability instead of writability.
            if (sent == CTlsSession::WantRead)
                wantRead = true;
            if (sent < 0 && sent != CTlsSession::WantRead && sent != CTlsSession::WantWrite)
                return -1;
        }
        else
        {
            sent = static_cast<int>(::send(m_fd, data.data(), static_cast<size_t>(chunk), MSG_NOSIGNAL));
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return -1;
        }
        if (sent > 0)
        {
            data.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        // A plain send of 0 bytes makes no progress and is treated as failure, where looping would
        // spin until the deadline.
        if (sent == 0 && !m_tls)
            return -1;
        if (!WaitIo(!wantRead, RemainingMs(deadline)))
            return -1;
    }
    return 0;
}

int CSocketClient::Receive(char* buffer, int length, bool peek)
{
    if (length <= 0)
        return -1;
    // Data already buffered is served first. Only an empty buffer triggers a read, bounded by the
    // receive time-out.
    if (m_begin == m_end && Fill(-1) != DataWaiting)
        return -1;
    std::string_view data = Buffered();
    size_t count = std::min<size_t>(data.size(), static_cast<size_t>(length));
    std::memcpy(buffer, data.data(), count);
    if (!peek)
        Consume(count);
    return static_cast<int>(count);
}

CSocketClient::EWait CSocketClient::WaitForData(int seconds)
{
    // Buffered bytes count as waiting without touching the socket. seconds of 0 or below becomes
    // Fill(0), a single look.
    if (m_begin < m_end)
        return DataWaiting;
    return Fill(seconds > 0 ? seconds * 1000 : 0);
}

// Each fill's data is thrown away at once, so the loop keeps reading until nothing arrives
// immediately or the socket fails.
void CSocketClient::Drain()
{
    m_begin = m_end = 0;
    while (m_fd >= 0 && Fill(0) == DataWaiting)
        m_begin = m_end = 0;
}

// Unconsumed buffered data counts as connected even if the peer has since closed. Otherwise a
// zero-time poll and a one-byte peek tell an orderly close (0 bytes) from a live socket with
// nothing to read.
bool CSocketClient::IsConnected()
{
    if (m_fd < 0 || m_peerClosed)
        return false;
    if (m_begin < m_end)
        return true;
    pollfd p{m_fd, POLLIN, 0};
    int rc = ::poll(&p, 1, 0);
    if (rc < 0)
        return false;
    if (rc == 0)
        return true;
    if (p.revents & (POLLERR | POLLNVAL))
        return false;
    char probe;
    ssize_t n = ::recv(m_fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0)
        return false;
    return n > 0 || errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
}

// m_peerClosed is cleared here, so a reconnect on the same object is not reported as closed.
void CSocketClient::CloseSocket()
{
    if (m_tls)
    {
        m_tls->Shutdown();
        m_tls.reset();
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_begin = m_end = 0;
    m_peerClosed = false;
}

// shutdown makes a poll or recv blocked in another thread return at once, while the descriptor
// number stays valid until the owner closes it.
void CSocketClient::Interrupt() const
{
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_RDWR);
}

// The adopted descriptor is made nonblocking because ReadSome and Send expect EAGAIN rather than
// blocking calls.
void CSocketClient::Adopt(int fd)
{
    CloseSocket();
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    m_fd = fd;
}

void CSocketClient::SetReceiveTimeout(int seconds)
{
    m_receiveTimeoutSeconds = seconds > 0 ? seconds : DefaultReceiveSeconds;
}

void CSocketClient::SetLowLatency(bool on)
{
    m_lowLatency = on;
    if (m_fd < 0)
        return;
    int value = on ? 1 : 0;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
    ArmQuickAck();
}

std::string_view CSocketClient::Buffered() const
{
    return std::string_view(m_buffer.data() + m_begin, m_end - m_begin);
}

// The count is clamped to what is buffered. Emptying the buffer rewinds both indices to 0, so the
// next Fill has the whole buffer again.
void CSocketClient::Consume(size_t count)
{
    m_begin += std::min(count, m_end - m_begin);
    if (m_begin == m_end)
        m_begin = m_end = 0;
}

// Data is moved to the front only when the tail reaches the end of the buffer. For example,
// m_begin 1000 and m_end 262144 move 261144 bytes and leave m_end at 261144. A buffer full from
// offset 0 reports DataWaiting without reading.
CSocketClient::EWait CSocketClient::Fill(int waitMs)
{
    if (m_fd < 0)
        return ClosedOrFailed;
    if (m_begin > 0 && m_end == m_buffer.size())
    {
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, m_end - m_begin);
        m_end -= m_begin;
        m_begin = 0;
    }
    if (m_end == m_buffer.size())
        return DataWaiting;
    int n = ReadSome(m_buffer.data() + m_end, static_cast<int>(m_buffer.size() - m_end),
                     waitMs < 0 ? ReceiveTimeoutMs() : waitMs);
    if (n > 0)
    {
        m_end += static_cast<size_t>(n);
        return DataWaiting;
    }
    // ReadSome returns 0 for a time-out and a negative value for a close or error; these map to
    // TimedOut and ClosedOrFailed.
    return n == 0 ? TimedOut : ClosedOrFailed;
}

// Bytes read, 0 on time-out, -1 on close or error.
int CSocketClient::ReadSome(char* buffer, int length, int waitMs)
{
    // The read is tried before any wait. Bytes TLS has already decrypted are not visible to poll,
    // so waiting first could stall while data is already at hand.
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;)
    {
        bool forWrite = false;
        if (m_tls)
        {
            int n = m_tls->Read(buffer, length);
            if (n > 0)
            {
                ArmQuickAck();
                return n;
            }
            if (n == CTlsSession::Closed || n == CTlsSession::Failed)
            {
                m_peerClosed = true;
                return -1;
            }
            // A TLS read can need the socket to be writable, so the wait below then polls for
            // POLLOUT.
            forWrite = n == CTlsSession::WantWrite;
        }
        else
        {
            ssize_t n = ::recv(m_fd, buffer, static_cast<size_t>(length), 0);
            if (n > 0)
            {
                ArmQuickAck();
                return static_cast<int>(n);
            }
            // recv returning 0 is an orderly close by the peer. It is recorded in m_peerClosed so
            // that IsConnected reports it from then on.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            {
                m_peerClosed = true;
                return -1;
            }
        }
        int left = RemainingMs(deadline);
        if (left <= 0 || !WaitIo(forWrite, left))
            return 0;
    }
}

// An EINTR restarts poll with only the time still left, so signals cannot stretch the wait past
// waitMs.
bool CSocketClient::WaitIo(bool forWrite, int waitMs)
{
    pollfd p{m_fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    for (;;)
    {
        int rc = ::poll(&p, 1, RemainingMs(deadline));
        if (rc > 0)
            return true;
        if (rc == 0 || errno != EINTR)
            return false;
    }
}

// Linux clears TCP_QUICKACK again after it takes effect, hence the call after each read. It does
// nothing while low latency is off.
void CSocketClient::ArmQuickAck()
{
    if (!m_lowLatency || m_fd < 0)
        return;
    int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

// Seconds are kept and converted here; SetReceiveTimeout has already turned values below 1 into
// 60.
int CSocketClient::ReceiveTimeoutMs() const
{
    return m_receiveTimeoutSeconds * 1000;
}
