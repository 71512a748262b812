#pragma once
#include "nntp/CTlsOptions.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CTlsSession;

// The transport under the NNTP client: one TCP connection (IPv4 or IPv6) with
// time-outs by poll, an optional TLS layer, and a receive buffer that line
// readers look into without copying. Owned by one thread.
class CSocketClient
{
public:
    // WaitForData results.
    enum EWait
    {
        DataWaiting = 0,
        TimedOut = 1,
        ClosedOrFailed = -1,
    };

    CSocketClient();
    ~CSocketClient();
    CSocketClient(const CSocketClient&) = delete;
    CSocketClient& operator=(const CSocketClient&) = delete;

    // The numeric address of a host name; the part up to and including the last
    // at-sign is ignored. 0, or 7 when the name cannot be resolved (why, when
    // given, then says what the resolver answered).
    static int ResolveHost(const std::string& name, std::string& address, std::string* why = nullptr);

    // 0 when connected within timeoutSeconds (0: the receive time-out bounds it).
    int Connect(const std::string& address, int port, int timeoutSeconds);
    // Why the last Connect failed ("Connection refused", "no answer within 10 seconds").
    const std::string& ConnectError() const { return m_connectError; }
    // TLS over the open connection, verified for hostName. False with TlsError() set.
    bool StartTls(const CTlsOptions& options, const std::string& hostName, int timeoutSeconds);
    bool IsTls() const { return m_tls != nullptr; }
    const std::string& TlsError() const { return m_tlsError; }

    // 0 when every byte was sent; non-zero otherwise.
    int Send(std::string_view data);
    // Bytes received (with peek they stay queued); 0 or less on error or close.
    // Blocks at most the receive time-out.
    int Receive(char* buffer, int length, bool peek);
    // Whether data arrives within seconds (0: look only).
    EWait WaitForData(int seconds);
    // Discards everything already waiting.
    void Drain();
    // True while the socket is open and the peer has not closed it; never blocks.
    bool IsConnected();
    void CloseSocket();
    // Wakes a read or a wait of another thread on this connection with a close,
    // leaving the descriptor open: only the owner closes it.
    void Interrupt() const;
    bool IsOpen() const { return m_fd >= 0; }
    // Takes over a connected stream socket (one end of a socket pair, for the readers'
    // tests), closing any previous one.
    void Adopt(int fd);

    // Bound of every receive that has no wait of its own; below 1 means 60 s.
    void SetReceiveTimeout(int seconds);
    int ReceiveTimeout() const { return m_receiveTimeoutSeconds; }
    // TCP_NODELAY, and TCP_QUICKACK re-armed after every read (on by default):
    // avoids the delayed-ACK/Nagle stall of request-reply traffic.
    void SetLowLatency(bool on);

    // Buffered data without consuming it, and consuming part of it. Fill waits at
    // most waitMs (negative: the receive time-out) for more data.
    std::string_view Buffered() const;
    void Consume(size_t count);
    EWait Fill(int waitMs);

private:
    int ReadSome(char* buffer, int length, int waitMs);
    bool WaitIo(bool forWrite, int waitMs);
    void ArmQuickAck();
    int ReceiveTimeoutMs() const;

    int m_fd = -1;
    std::unique_ptr<CTlsSession> m_tls;
    std::string m_tlsError;
    std::string m_connectError;
    int m_receiveTimeoutSeconds = 60;
    bool m_lowLatency = true;
    std::vector<char> m_buffer;
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_peerClosed = false;
};
