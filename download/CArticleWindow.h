#pragma once
#include "download/CArticleLane.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CMyNNTP;
class IHostSource;

// The ARTICLE requests in flight for one newsgroup: sent ahead of the article the
// walk is at and answered in order, so that a round trip is paid once per window
// instead of once per article. The first session is the walk's own; extra
// sessions to the same server, opened quietly in the background, carry a share
// of the requests as soon as they have greeted. Each connection has a thread of
// its own that reads its replies ahead of the walk, so reading several sockets
// and writing the articles go on beside the walk's own work; the walk still
// takes the replies one by one in the order it asked. Whatever breaks the order
// of the replies (a closed connection, a time-out, a stop) ends every connection
// with requests in flight: nothing stale is ever read as the answer to a later
// request.
class CArticleWindow
{
public:
    // Requests per connection at most, and the bytes they may bring at most
    // (judged by the articles received so far).
    static constexpr size_t DefaultDepth = 32;
    // The same bound holds for the finished replies all connections keep in memory
    // for the walk (beyond it only the one each connection is reading).
    static constexpr unsigned long long MaxBytesInFlight = 8ull * 1024 * 1024;
    // Until one article's size is known.
    static constexpr size_t FirstDepth = 4;
    static constexpr int MaxConnections = 16;

    // The next number to ask for ahead of the walk, or none.
    using NextNumber = std::function<std::optional<long long>()>;
    // The same by request argument: a number, or a message-id in angle brackets.
    using NextId = std::function<std::optional<std::string>()>;

    CArticleWindow(CMyNNTP& first, IHostSource& hosts);
    ~CArticleWindow();
    CArticleWindow(const CArticleWindow&) = delete;
    CArticleWindow& operator=(const CArticleWindow&) = delete;

    // Depth 1 and one connection is one request at a time. An empty newsgroup
    // selects none: requests by message-id need no group.
    void Configure(const std::string& host, const std::string& newsgroup, size_t depth, int connections);
    // The Advanced setting "ServerConnections" within 1..16; 1 when it is not set.
    static int ConnectionsSetting();

    bool Empty() const { return m_flight.empty(); }
    bool IsFront(long long number) const;
    bool IsFront(const std::string& id) const;
    // Asks for number on the first session; nothing may be in flight.
    int Start(long long number);
    int Start(const std::string& id);
    // Where the article of a number goes.
    using PathOf = std::function<std::string(long long)>;
    // Asks for more ahead while the bounds allow. With pathOf, each article is
    // written to its file as it arrives, beside the walk's own work; a request
    // dropped before the walk receives it leaves no file behind.
    void Fill(const NextNumber& next, const PathOf& pathOf = nullptr);
    void Fill(const NextId& next);
    // The reply to the front request into path (the codes of NGetArticle).
    int Receive(const std::string& path);
    // The same into memory, for a walk that decodes the article at once: no file
    // is written or read back. article holds the reply when the code is Success.
    int ReceiveInto(std::string& article);
    // The article of the last successful Receive exactly as it went into its file,
    // when the window held it in memory; empty otherwise. Taking it empties it.
    std::string TakeReceivedText() { return std::move(m_received); }
    uint64_t ReceivedTextSize() const { return m_received.size(); }
    // A taken text the caller is done with: its buffer serves a later reply.
    void Recycle(std::string&& text);
    // The status code of the last reply received, whichever session carried it.
    int LastArticleStatus() const { return m_lastStatus; }
    // Drops everything in flight and closes the connections that carried it.
    void Abandon();
    // Abandon, then the extra sessions say goodbye.
    void Finish();
    // The same with the first session saying goodbye too, beside the extras: one
    // round trip at the end instead of two.
    void FinishAndQuit();

private:
    struct CFlight
    {
        std::string id;
        size_t session;
    };

    // A request to send, and the file its article goes to (empty: none yet).
    struct SAsked
    {
        std::string id;
        std::string path;
    };
    void FillAsked(const std::function<std::optional<SAsked>()>& next);
    // The request Start holds back goes out on its own.
    void SendHeld();
    size_t Limit() const;
    // The session with room for one more request.
    std::optional<size_t> SessionWithRoom();
    // The lanes: the first session's, and the extras opening in the background.
    void StartLanes();
    bool OpenQuietly(CMyNNTP& session);
    // Finish; quitFirst: the first session says goodbye while the extras do.
    void Close(bool quitFirst);
    // Once every extra has answered: one line when the server granted fewer.
    void ReportGranted();
    // Exactly one of path and article is given: where the reply goes.
    int ReceiveFront(const std::string* path, std::string* article);
    int ReceiveDirect(const CFlight& front, const std::string* path, std::string* article);
    int ReceiveFromLane(const CFlight& front, const std::string* path, std::string* article);

    CMyNNTP& m_first;
    IHostSource& m_hosts;
    std::string m_host;
    std::string m_newsgroup;
    size_t m_depth = 1;
    int m_connections = 1;
    // One request at a time on the first session needs no thread: the walk reads.
    bool m_threaded = false;
    bool m_grantReported = false;
    CArticleLane::SShared m_shared;
    std::vector<std::unique_ptr<CMyNNTP>> m_extras;
    std::vector<std::unique_ptr<CArticleLane>> m_lanes; // 0: the first session
    std::vector<size_t> m_pending;                      // requests in flight per session
    std::deque<CFlight> m_flight;
    size_t m_nextSession = 0;
    int m_lastStatus = 0;
    std::string m_received;
    // Start's request on the first lane, until Fill sends it with those after it.
    std::optional<std::string> m_held;
    unsigned long long m_receivedBytes = 0;
    unsigned long long m_receivedArticles = 0;
};
