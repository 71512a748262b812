/*
 * Exercises CMyNNTP's connection steps against the local test server: reading the greeting,
 * selecting a group, logging in, STARTTLS, a dial-up entry and quitting. Each test builds a
 * session from the fixture's host records and the installed engine context, drives NConnect,
 * OpenNNTPConnection, NSelectGroup, NAuthenticate or Quit, and checks the returned NntpCode, the
 * session's state, the commands the server received, the log lines and the prompt's warnings.
 * OpenNNTPConnection's last two arguments are a force flag and an output set to 1 when opening
 * fails and 0 when it succeeds. SetTimeouts's third value is the number of connection attempts.
 */
#include "NntpTestBed.h"

#include "nntp/CMyNNTP.h"
#include "nntp/CNNTPError.h"

#include <algorithm>

using Action = CNntpTestServer::EAction;

// Adds nothing to NntpTestBed; the server, host records, prompt, sink and log helpers all come
// from it.
class CMyNNTPConnectTest : public NntpTestBed
{
};

TEST_F(CMyNNTPConnectTest, GreetingsDecideTheConnection)
{
    // postingNotAllowed is what the session reports after the greeting; an empty logLine means no
    // log line is checked for that case.
    struct Case
    {
        std::string greeting;
        int result;
        int postingNotAllowed;
        std::string logLine;
    };
    // Every 2xx greeting connects: 201 marks posting as not allowed, 205 leaves it allowed, 502 is
    // rejected, and an empty greeting still connects, logging that no posting code came.
    const Case cases[] = {
        {"200 welcome", 0, 0, "Posting is allowed."},
        {"201 read only", 0, 1, "Posting is not allowed."},
        {"205 odd but positive", 0, 0, ""},
        {"502 access denied", NntpCode::ConnectRejected, 0, ""},
        {"", 0, 0, "No posting allowance code returned from server."},
    };
    SetTimeouts(1, 1, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.greeting);
        server.SetGreeting(c.greeting);
        CMyNNTP session(hosts, CEngineContext::Installed());
        EXPECT_EQ(session.NConnect("127.0.0.1"), c.result);
        EXPECT_EQ(session.PostingNotAllowed(), c.postingNotAllowed);
        // ConnectedFlag is 1 exactly when the connect returned 0, for every case.
        EXPECT_EQ(session.ConnectedFlag(), c.result == 0 ? 1 : 0);
        if (!c.logLine.empty())
        {
            EXPECT_TRUE(Logged(c.logLine));
        }
        session.Quit();
    }
}

TEST_F(CMyNNTPConnectTest, OpenSelectsTheGroupAndLogsTheSteps)
{
    CMyNNTP session(hosts, CEngineContext::Installed());
    int failed = -1;
    // Force 1 sends GROUP; failed starts at -1 so the check below shows that the call wrote 0 into
    // it.
    ASSERT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), 0);
    EXPECT_EQ(failed, 0);
    // First 1, last 3 and count 3 are read from the server's answer for local.test.
    EXPECT_EQ(session.GroupFirst(), 1);
    EXPECT_EQ(session.GroupLast(), 3);
    EXPECT_EQ(session.GroupCount(), 3);
    EXPECT_EQ(session.CurrentHost(), "127.0.0.1");
    EXPECT_EQ(session.CurrentGroup(), "local.test");
    std::vector<std::string> expected = {"Opening connection...",
                                         "Initializing connection to 127.0.0.1 1 time...",
                                         "Posting is allowed.", "Connection opened"};
    EXPECT_EQ(LogLines(), expected);
    // The GROUP command goes out with a trailing space after the name.
    EXPECT_EQ(server.Commands().back(), "group local.test ");

    // Same group, no force: nothing goes over the wire.
    size_t before = server.Commands().size();
    EXPECT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 0, failed), 0);
    EXPECT_EQ(server.Commands().size(), before);
    // The second call reuses the open connection instead of connecting again.
    EXPECT_EQ(server.Connections(), 1);
    session.Quit();
}

TEST_F(CMyNNTPConnectTest, RefusedGroupGivesUpAtOnce)
{
    // A 480 answer to every GROUP.
    server.On("group", "480 authentication required\r\n");
    CMyNNTP session(hosts, CEngineContext::Installed());
    int failed = 0;
    EXPECT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), NntpCode::RequestDenied);
    EXPECT_EQ(failed, 1);
    // A single GROUP: the denial is not retried, unlike the unknown group further down, which is
    // asked three times.
    EXPECT_EQ(CountPrefix("group"), 1u);
    session.Quit();
}

TEST_F(CMyNNTPConnectTest, GroupAnswersAreReadByCode)
{
    struct Case
    {
        std::string answer;
        int result;
    };
    // Only the leading code counts: the first answer holds 480 among its numbers yet selects the
    // group, and answers with a wrong code, no numbers or binary bytes all give InvalidResponse.
    const Case cases[] = {
        {"211 4800 1 4800 local.test\r\n", 0}, // digits 480 inside a good answer
        {"480 login first\r\n", NntpCode::RequestDenied},
        {"411 no such group\r\n", NntpCode::InvalidResponse},
        {"211 garbage\r\n", NntpCode::InvalidResponse},
        {"\x01\xff\xfe binary\r\n", NntpCode::InvalidResponse},
    };
    CMyNNTP session(hosts, CEngineContext::Installed());
    ASSERT_EQ(session.NConnect("127.0.0.1"), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer);
        server.On("group", c.answer, Action::Reply, 0, 1);
        EXPECT_EQ(session.NSelectGroup("local.test"), c.result);
    }
    // Only the first case succeeded; the failures after it left its last article number, 4800, in
    // place.
    EXPECT_EQ(session.GroupLast(), 4800);
    // A name holding CR LF is refused as a parameter, so no second command can ride along inside
    // it.
    EXPECT_EQ(session.NSelectGroup("bad\r\nQUIT"), NntpCode::InvalidParameter);
    session.Quit();
    // After Quit, selecting reports NotConnected.
    EXPECT_EQ(session.NSelectGroup("local.test"), NntpCode::NotConnected);
}

TEST_F(CMyNNTPConnectTest, NoRetriesMeansNoAttempt)
{
    SetTimeouts(1, 1, 0);
    CMyNNTP session(hosts, CEngineContext::Installed());
    int failed = 0;
    // With zero attempts the open fails at once: Failed, failed set to 1, no connection made, and
    // the failure is logged.
    EXPECT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), NntpCode::Failed);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_TRUE(Logged("Opening connection failed."));
}

TEST_F(CMyNNTPConnectTest, RejectedGreetingCountsAsFailedAttempt)
{
    // Two attempts, each rejected by its greeting, so the server sees two connections, the log
    // says 2 times, and no group is remembered.
    SetTimeouts(1, 1, 2);
    server.SetGreeting("502 go away");
    CMyNNTP session(hosts, CEngineContext::Installed());
    int failed = 0;
    EXPECT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), NntpCode::ConnectRejected);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(server.Connections(), 2);
    EXPECT_TRUE(Logged("Initializing connection to 127.0.0.1 2 times..."));
    EXPECT_TRUE(Logged("Response from server - 127.0.0.1: The connection was rejected."));
    EXPECT_TRUE(Logged("Opening connection failed."));
    EXPECT_EQ(session.CurrentGroup(), "");
}

TEST_F(CMyNNTPConnectTest, UnselectableGroupIsNotRememberedAsSelected)
{
    CMyNNTP session(hosts, CEngineContext::Installed());
    int failed = 0;
    EXPECT_EQ(session.OpenNNTPConnection("127.0.0.1", "no.such.group", 1, failed), NntpCode::InvalidResponse);
    EXPECT_TRUE(Logged("Selecting news group no.such.group failed"));
    // Three GROUP commands for one call; the second call, with force 0, still sends and fails, so
    // a group that failed is not taken as the current one.
    EXPECT_EQ(CountPrefix("group"), 3u);
    // Asking again must try again, not report success.
    EXPECT_EQ(session.OpenNNTPConnection("127.0.0.1", "no.such.group", 0, failed), NntpCode::InvalidResponse);
    session.Quit();
}

TEST_F(CMyNNTPConnectTest, MissingRecordAndUnreachableServer)
{
    CMyNNTP session(hosts, CEngineContext::Installed());
    // A host with no record fails before any connection and raises one warning naming the host.
    EXPECT_EQ(session.NConnect("unknown.example"), NntpCode::Failed);
    ASSERT_EQ(prompt.Warnings().size(), 1u);
    EXPECT_EQ(prompt.Warnings()[0], "failed to get user ID and password to unknown.example");

    // A copy of the fixture's Host() record stored under the key closed, with its host set to
    // closed and its port to 1.
    CHostRecord closed = Host();
    closed.port = 1; // nothing listens there
    hosts.records["closed"] = closed;
    hosts.records["closed"].host = "closed";
    EXPECT_EQ(session.NConnect("closed"), NntpCode::ConnectFailed);
    // operator[] creates a record for this name with only the port set to the test server's; the
    // name does not resolve, so the connect also ends in ConnectFailed.
    CHostRecord& unresolvable = hosts.records["no-such-host.invalid"];
    unresolvable.port = server.Port();
    EXPECT_EQ(session.NConnect("no-such-host.invalid"), NntpCode::ConnectFailed);
}

TEST_F(CMyNNTPConnectTest, AuthenticationAndPasswordsStayOutOfLogs)
{
    // Both passwords used below contain pw, so the closing loops show that neither reached a log
    // line or a warning.
    server.RequireAuth("reader", "s3cret-pw");
    Host().userId = "reader";
    Host().password = "s3cret-pw";
    {
        CMyNNTP session(hosts, CEngineContext::Installed());
        int failed = 0;
        EXPECT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), 0);
        EXPECT_TRUE(Logged("Authenticating user..."));
        session.Quit();
    }
    // A wrong password fails the login with AuthPassFailed, and NAuthenticate refuses an empty
    // user as a parameter.
    Host().password = "wrong-pw";
    {
        CMyNNTP session(hosts, CEngineContext::Installed());
        EXPECT_EQ(session.NConnect("127.0.0.1"), NntpCode::AuthPassFailed);
        EXPECT_EQ(session.NAuthenticate("", "x"), NntpCode::InvalidParameter);
        session.Quit();
    }
    for (const std::string& line : LogLines())
        EXPECT_EQ(line.find("pw"), std::string::npos) << line;
    for (const std::string& line : prompt.Warnings())
        EXPECT_EQ(line.find("pw"), std::string::npos) << line;
}

TEST_F(CMyNNTPConnectTest, SilentServerDuringAuthentication)
{
    // AUTHINFO USER is answered 381, asking for the password, and AUTHINFO PASS is never answered
    // within the stall.
    Host().userId = "reader";
    Host().password = "pw";
    SetTimeouts(1, 1, 1);
    server.On("authinfo user", "381 more\r\n");
    server.On("authinfo pass", "", Action::ReplyAndStall, 5000);
    CMyNNTP session(hosts, CEngineContext::Installed());
    int failed = 0;
    // The silence ends the open with NoResponse, logged together with the host.
    EXPECT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), NntpCode::NoResponse);
    EXPECT_TRUE(Logged("Response from server - 127.0.0.1: There was no response from the server."));
}

TEST_F(CMyNNTPConnectTest, QuitWithAndWithoutAnswer)
{
    SetTimeouts(1, 1, 1);
    CMyNNTP session(hosts, CEngineContext::Installed());
    int failed = 0;
    ASSERT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), 0);
    EXPECT_EQ(session.Quit(), 0);
    EXPECT_FALSE(session.IsConnected());
    // The second QUIT is never answered: Quit returns NoResponse, yet ConnectedFlag is 0, so the
    // session counts as closed either way.
    server.On("quit", "", Action::ReplyAndStall, 5000);
    ASSERT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), 0);
    EXPECT_EQ(session.Quit(), NntpCode::NoResponse);
    EXPECT_EQ(session.ConnectedFlag(), 0);
}

TEST_F(CMyNNTPConnectTest, DialUpEntryIsReportedAndConnectionGoesOn)
{
    // A dial-up entry is set and the control block starts with handle 42; dialing fails here,
    // which shows as a warning while the connection still opens, and the published handle is reset
    // to 0.
    Host().rasEntry = "Office modem";
    std::atomic<HRasConn> published{42};
    CMyNNTP session(hosts, CEngineContext::Installed());
    session.SetControlBlock(&published, nullptr);
    int failed = 0;
    EXPECT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), 0);
    ASSERT_FALSE(prompt.Warnings().empty());
    EXPECT_EQ(prompt.Warnings()[0], "CMyNNTP::OpenNNTPConnection\nAutoDial failed");
    EXPECT_EQ(published.load(), 0);
    session.HangUpDialUp();
    session.Quit();
}

TEST_F(CMyNNTPConnectTest, AbortStopsTheAttempts)
{
    // With no main window the open stops before any connection and without logging the usual
    // failure line.
    sink.SetWindowPresent(EWindow::MainWindow, false); // no main window counts as aborted
    CMyNNTP session(hosts, CEngineContext::Installed());
    int failed = 0;
    EXPECT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), NntpCode::Failed);
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_FALSE(Logged("Opening connection failed."));
}

TEST_F(CMyNNTPConnectTest, RefusedStartTlsNeverFallsBackToClearText)
{
    // STARTTLS is required and refused: the connect fails, the server's reply appears in
    // TlsFailure and in the log, and no AUTHINFO is sent although a user and password are set.
    Host().tls.mode = ETlsMode::StartTls;
    Host().userId = "reader";
    Host().password = "pw";
    server.On("starttls", "502 not here\r\n");
    CMyNNTP session(hosts, CEngineContext::Installed());
    EXPECT_EQ(session.NConnect("127.0.0.1"), NntpCode::ConnectFailed);
    EXPECT_EQ(session.TlsFailure(), "STARTTLS refused: 502 not here");
    EXPECT_TRUE(Logged("TLS with 127.0.0.1 failed: STARTTLS refused: 502 not here"));
    EXPECT_EQ(CountPrefix("authinfo"), 0u);
    EXPECT_FALSE(session.IsConnected());
}
