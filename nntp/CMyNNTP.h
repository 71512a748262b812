#pragma once
#include "core/CEngineContext.h"
#include "nntp/CNNTPClient.h"
#include "nntp/CRasSN.h"
#include "nntp/IHostSource.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One NNTP session: a connection to one news server opened on demand by the
// worker that owns it, with the newsgroup it last selected. Server records come
// from the catalogue through IHostSource; time-outs and retries from the
// Advanced settings; progress lines go to the activity log of its context.
class CMyNNTP : public CNNTPClient
{
public:
    CMyNNTP(IHostSource& hosts, const CEngineContext& context);

    const CEngineContext& Context() const { return m_context; }

    // Connected to host with newsgroup selected; failed is 1 when the result is not 0.
    int OpenNNTPConnection(const std::string& host, const std::string& newsgroup, int forceNew, int& failed);
    // One attempt: connect, greeting, TLS when configured, authentication.
    int NConnect(const std::string& host);
    int NConnect(const std::string& host, const std::string& user, const std::string& password);
    int NAuthenticate(const std::string& user, const std::string& password);
    int NSelectGroup(const std::string& name);
    // The whole article, end line included, into the file at path.
    int NGetArticle(const std::string& id, const std::string& path);
    // Pipelining: sends ARTICLE for each id in one write, without reading
    // anything; the replies come back in the same order.
    int RequestArticles(const std::vector<std::string>& ids);
    // Reads the reply to the oldest ARTICLE request in flight (for id) into path.
    // A 220 naming another number means the conversation is out of step: the
    // connection is closed and 4 returned.
    int ReceiveArticle(const std::string& id, const std::string& path);
    // The same into write, piece by piece; it logs nothing and never closes the
    // connection (a reply out of step gives 4): a receiver on a thread of its own
    // may be woken by Socket().Interrupt() meanwhile.
    int ReceiveArticle(const std::string& id, const ArticleWriter& write);
    // The activity-log line of an article beyond the size limit.
    void LogTooLarge(const std::string& id) const;
    // Closes the connection at once, whatever replies are still on their way.
    void Abandon();
    // A quiet session writes nothing to the activity log: an extra connection of
    // a download whose lines the first connection writes.
    void SetQuiet(bool quiet) { m_quiet = quiet; }
    int FetchArticleText(std::string& text, long long number, const std::string& path);

    bool IsAborted() override;
    void BeginArticleProgress(int expectedLines);
    void HangUpDialUp();

    // The main window's dial-up connection handle and connection-opened flag, when there is one.
    void SetControlBlock(std::atomic<HRasConn>* dialUpHandle, std::atomic<int>* connectionOpened);
    // Reads ConnectTimeout (when above 0) and ReceiveTimeout and applies them to
    // the session and its socket; raises when a setting cannot be read.
    void ApplyTimeouts();

    int PostingNotAllowed() const { return m_nPostingNotAllowed; }
    long long GroupCount() const { return m_groupCount; }
    long long GroupFirst() const { return m_groupFirst; }
    long long GroupLast() const { return m_groupLast; }
    const std::string& SelectedGroup() const { return m_selectedGroup; }
    const std::string& CurrentHost() const { return m_currentHost; }
    const std::string& CurrentGroup() const { return m_currentGroup; }
    void SetCurrent(const std::string& host, const std::string& group);
    int LastArticleStatus() const { return m_lastArticleStatus; }
    int ConnectTimeout() const { return m_connectTimeout; }
    int ReceiveTimeout() const { return m_receiveTimeout; }
    const std::string& DialUpEntry() const { return m_dialUpEntry; }
    // Why the last TLS set-up failed; empty when it did not.
    const std::string& TlsFailure() const { return m_tlsFailure; }
    // The text of a code this session returned, with what made it fail when the
    // session knows: "The connection failed. (news.invalid: Name or service not
    // known)", "The request was denied by the server. (480 Authentication required)".
    std::string DescribeFailure(int code) const;
    // What made the last failed step fail; empty when the session does not know.
    const std::string& FailureDetail() const { return m_failureDetail; }

protected:
    void OnArticleLine() override;
    // Sends a command whose argument must not carry a line end.
    int SendCommand(const std::string& command, const std::string& argument);
    void Log(const std::string& line) const;
    // Returns code through OnError with what made it fail, for DescribeFailure.
    int Fail(int code, std::string detail);
    // A reply that did not come: the server closed the connection, or said nothing in time.
    std::string NoReplyDetail(int waitSeconds);
    // A 480 refusal: the server wants a login.
    static std::string LoginWantedDetail(const std::string& reply);
    // A latest value, not a send per line: the window's thread is never waited for.
    void SendProgress(float percent);

    IHostSource& m_hosts;
    CEngineContext m_context;
    int m_nPort = 119;
    int m_connectTimeout = 5;
    int m_receiveTimeout = 0;
    int m_nPostingNotAllowed = 0;
    std::string m_selectedGroup;
    long long m_groupCount = 0;
    long long m_groupFirst = 0;
    long long m_groupLast = 0;
    std::string m_currentHost;
    std::string m_currentGroup;
    std::string m_dialUpEntry;
    CRasSN m_ras;
    int m_lastArticleStatus = 0;
    int m_lineCounter = 0;
    int m_expectedLines = 0;
    std::string m_tlsFailure;
    std::string m_failureDetail;
    bool m_quiet = false;

private:
    int ConnectAttempts(const std::string& host);
    int SelectWithRetries(const std::string& newsgroup, int& failed, bool& finished);
    int StartTlsIfAsked(const CHostRecord& record, const std::string& host);

    std::atomic<int>* m_connectionOpened = nullptr;
};
