#pragma once
#include "nntp/CSocketClient.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The NNTP client base under the session: the transport, quit, the article body
// receiver, line reading and the hooks the derived classes fill. Every operation
// returns an NntpCode (0 = success) and leaves through OnError.
class CNNTPClient
{
public:
    // Longest response line taken whole; a longer one is dropped (see ReadWholeLine).
    static constexpr size_t MaxLineLength = 64 * 1024;
    // The article body receiver's fixed wait per line, in seconds.
    static constexpr int ArticleLineWait = 20;
    // The largest article body kept unless the settings say otherwise: well above
    // any real binary part, far below what a hostile server could send.
    static constexpr uint64_t DefaultMaxArticleBytes = uint64_t{64} << 20;

    enum class ELine
    {
        Line,    // a whole line, its line end removed
        TooLong, // a line beyond the bound arrived and was discarded
        None,    // nothing whole arrived within the wait (time-out, close, abort)
    };

    CNNTPClient() = default;
    virtual ~CNNTPClient() = default;
    CNNTPClient(const CNNTPClient&) = delete;
    CNNTPClient& operator=(const CNNTPClient&) = delete;

    // Every code leaves an operation through here.
    virtual int OnError(int code) { return code; }
    // Polled between lines; true ends a loop with 98.
    virtual bool IsAborted() { return false; }
    // One response line of at most size - 1 characters, line end included, waiting
    // at most waitSeconds for each piece (0: the socket's receive time-out). A
    // longer line comes back in pieces. Returns the characters stored.
    virtual int ReadLine(char* buffer, int size, int waitSeconds);

    // One whole line bounded by maxLength, waiting at most waitSeconds in all
    // (0: the receive time-out per piece). A partial line at close is no line.
    ELine ReadWholeLine(std::string& line, int waitSeconds, size_t maxLength = MaxLineLength);
    // A line that is not a valid reply: its status code, as the callers compare it.
    static constexpr int InvalidStatus = 0;

    // Reads one line and returns its status code, InvalidStatus when the line has
    // none, or -1 when no line came.
    int ReadStatusLine(std::string& line, int waitSeconds);
    // Sends raw text or bytes as they are; 0 when all were sent.
    int Send(std::string_view data);

    // "QUIT", then close; 12 when the server did not answer.
    int Quit();
    // Writes the article that follows a 220 status line to path, end line included.
    // A body beyond the size limit is read off to its end line and dropped: the
    // file is removed and the result is NntpCode::ArticleTooLarge.
    int ReceiveArticleBody(const std::string& path);
    // The same, each piece of the article handed to write as it arrives; false
    // from write ends with NntpCode::DataSourceWrite, the rest read off.
    using ArticleWriter = std::function<bool(std::string_view)>;
    int ReceiveArticleBody(const ArticleWriter& write);
    void SetMaxArticleBytes(uint64_t bytes) { m_maxArticleBytes = bytes; }
    uint64_t MaxArticleBytes() const { return m_maxArticleBytes; }
    // Bytes the last ReceiveArticleBody wrote.
    unsigned long long LastArticleBytes() const { return m_lastArticleBytes; }

    CSocketClient& Socket() { return m_socket; }
    bool IsConnected() { return m_socket.IsConnected(); }
    int ConnectedFlag() const { return m_bConnected; }

    // The three digits (the first 1 to 5) that begin a reply, followed by a blank or the line end;
    // InvalidStatus for anything else (a longer number is no code). rest gets the text after them.
    static int StatusCode(std::string_view line, std::string_view* rest = nullptr);
    // The first blank-separated token of a line as a number; -1 when it is none.
    static long long LeadingNumber(std::string_view line, std::string_view* rest = nullptr);

protected:
    // Called for every line the article body receiver stores.
    virtual void OnArticleLine() {}
    // More data for a line, within the deadline (none: the receive time-out); a stop
    // ends the wait within a second.
    CSocketClient::EWait WaitForMore(const std::chrono::steady_clock::time_point* deadline);
    // Reads and drops the rest of an article up to its end line.
    void DiscardArticle(bool atLineStart);

    CSocketClient m_socket;
    int m_bConnected = 0;
    uint64_t m_maxArticleBytes = DefaultMaxArticleBytes;
    unsigned long long m_lastArticleBytes = 0;
};
