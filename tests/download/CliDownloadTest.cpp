// tarnwick-cli download, groups download and sync against the scripted test
// server: the exit status and summary of a run with failures, the decoder's
// report of a damaged file, and why each kind of failure happened.
#include "DecoderFixtures.h"
#include "support/CCliRun.h"
#include "support/CNntpTestServer.h"
#include "support/CTempDir.h"

#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/NetworkState.h"

#include <arpa/inet.h>
#include <functional>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
const char* const kGroup = "alt.test";

// Builds a plain text article whose number appears in its subject, Message-ID and body, with CRLF
// line ends as on the wire.
std::string Article(long long number)
{
    return "From: poster@example.invalid\r\nNewsgroups: alt.test\r\nSubject: article " +
           std::to_string(number) + "\r\nDate: Sun, 13 Dec 2026 10:00:00 -0000\r\nMessage-ID: <" +
           std::to_string(number) + "@example.invalid>\r\n\r\nbody of " + std::to_string(number) + "\r\n";
}

// A fixture article as a server serves it: with the Date header every posted article carries.
std::string Served(const std::string& fixture)
{
    return "Date: Sun, 13 Dec 2026 10:00:00 -0000\r\n" + ReadFixture(fixture);
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A port on 127.0.0.1 where nothing listens.
int ClosedPort()
{
    // Binding to port 0 lets the system pick a free loopback port. getsockname reads which port
    // was chosen, and closing the socket leaves that port with no listener, so a connection to it
    // is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class CliDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (CCliRun::Program().empty())
            GTEST_SKIP() << "tarnwick-cli is not built";
        if (IsInternetOffline())
            GTEST_SKIP() << "the autoscan refuses to start off-line";
        // Short waits and one attempt per connection keep the failing cases quick.
        CFirstRunSettings::EnsureAll();
        CEditReg settings;
        settings.WriteNumber(CEditReg::AdvancedKey(), "ConnectTimeout", 2);
        settings.WriteNumber(CEditReg::AdvancedKey(), "ReceiveTimeout", 2);
        settings.WriteNumber(CEditReg::AdvancedKey(), "ConnectionRetry", 1);
    }

    // Every command of a test runs against the same root, so servers, subscriptions and downloaded
    // state carry over from one run to the next.
    CCliRun Cli(const std::string& arguments) { return CCliRun(m_root.Path(), arguments); }

    // Registers a server the way a user would: server, then category, then group, then
    // subscription, and each command must exit 0. The login text is appended to the server add
    // command as is, so it must start with a blank.
    void AddServer(const std::string& host, int port, const std::string& login = "")
    {
        for (const std::string& command :
             {"server add " + host + " --port " + std::to_string(port) + login,
              "category add " + host + " Test", "groups add " + host + " " + kGroup,
              "subscribe " + host + " Test " + kGroup})
            ASSERT_EQ(Cli(command).status, 0) << command;
    }

    // Reads the event log that the CLI writes under the data folder of the root.
    std::string EventLog() { return CTempDir::ReadFile(m_root / "data/Event.log"); }

    CTempDir m_root{CTempDir::OwnSettings};
    // Each test gets its own scripted server, which it sets up before calling AddServer.
    CNntpTestServer m_server;
};

TEST_F(CliDownload, ARunWithFailuresExitsOneAndCountsWhatHappened)
{
    const std::string photo = Served("single.yenc");
    std::string damaged = photo;
    // One data byte changed: the CRC no longer matches.
    const size_t data = damaged.find("\r\n", damaged.find("=ybegin")) + 2;
    damaged[data + 10] = damaged[data + 10] == 'a' ? 'b' : 'a';
    m_server.AddGroup(kGroup, 1, 5);
    m_server.AddArticle(1, Article(1));
    m_server.AddArticle(2, photo);
    // 3 is gone from the server (423): skipped, no failure.
    m_server.AddArticle(4, damaged);
    // 5 breaks off twice (the fetch and its retry after a reconnect): a failure.
    m_server.On("ARTICLE 5", "220 5 <5@test> article\r\nSubject: cut\r\n",
                CNntpTestServer::EAction::ReplyAndClose, 0, 2);
    AddServer("127.0.0.1", m_server.Port());

    const CCliRun run = Cli("download 127.0.0.1 alt.test");
    // Articles 1, 2 and 4 are fetched and the photo is decoded. Article 4 fails on its CRC,
    // article 5 fails by being cut off, and article 3 is skipped. Any failure makes the status 1.
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_EQ(run.LastLine(), "Summary: 3 articles fetched, 1 file decoded, 2 failed, 1 skipped") << run.out;
    // Standard error names the failed fetch of article 5.
    EXPECT_TRUE(Contains(run.err, "alt.test article 5: ")) << run.err;
    // The decoder's own report lines, in the activity log and the event log.
    for (const std::string& line : {std::string("photo.jpg: (1/1): CRC mismatch: (yend="),
                                    std::string("photo.jpg: (1/1): errors found, output file removed")})
    {
        // Each decoder line must reach all three places: standard output, the event log and
        // standard error.
        EXPECT_TRUE(Contains(run.out, line)) << line << "\n" << run.out;
        EXPECT_TRUE(Contains(EventLog(), line)) << line << "\n" << EventLog();
        EXPECT_TRUE(Contains(run.err, line)) << line << "\n" << run.err;
    }

    // Nothing new the second time: a clean run.
    m_server.AddArticle(5, Article(5));
    // Only article 5 is fetched this time, so the earlier failure did not mark it as done. With
    // --quiet the summary is the whole output, and with no failure the status is 0.
    const CCliRun again = Cli("--quiet download 127.0.0.1 alt.test");
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(again.out, "Summary: 1 article fetched, 0 files decoded, 0 failed, 1 skipped\n");
}

TEST_F(CliDownload, AMultiPartSetWithAMissingPartIsReportedAndCounted)
{
    m_server.AddGroup(kGroup, 1, 3);
    for (int part = 1; part <= 3; ++part)
    {
        std::string text = Served("multi/article" + std::to_string(part) + ".txt");
        // The middle part lost its end: the decoder finds no record for it.
        if (part == 2)
            text.erase(text.find("=yend"));
        m_server.AddArticle(part, text);
    }
    AddServer("127.0.0.1", m_server.Port());
    const CCliRun run = Cli("download 127.0.0.1 alt.test");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // All three articles arrive, but the set fails as one file and nothing is decoded.
    EXPECT_EQ(run.LastLine(), "Summary: 3 articles fetched, 0 files decoded, 1 failed, 0 skipped") << run.out;
    for (const std::string& line : {std::string("series.bin: (2/3): part missing"),
                                    std::string("series.bin: errors found, nothing done")})
    {
        EXPECT_TRUE(Contains(run.out, line)) << line << "\n" << run.out;
        EXPECT_TRUE(Contains(EventLog(), line)) << line << "\n" << EventLog();
    }
}

TEST_F(CliDownload, ASetShortOfAPartIsReportedUntilThePartComes)
{
    m_server.AddGroup(kGroup, 1, 3);
    m_server.AddArticle(1, Served("multi/article1.txt"));
    m_server.AddArticle(3, Served("multi/article3.txt"));
    AddServer("127.0.0.1", m_server.Port());
    const CCliRun run = Cli("download 127.0.0.1 alt.test");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    // Article 2 is absent, so it is skipped, and the incomplete set counts as the one failure.
    EXPECT_EQ(run.LastLine(), "Summary: 2 articles fetched, 0 files decoded, 1 failed, 1 skipped") << run.out;
    EXPECT_TRUE(Contains(run.out, "(2/3): part missing")) << run.out;
    EXPECT_TRUE(Contains(run.err, "(2/3): part missing")) << run.err;
    EXPECT_TRUE(Contains(EventLog(), "(2/3): part missing")) << EventLog();

    m_server.AddArticle(2, Served("multi/article2.txt"));
    // Only the new part is fetched, and parts 1 and 3 from the first run are still held, so the
    // set now decodes.
    const CCliRun later = Cli("download 127.0.0.1 alt.test");
    EXPECT_EQ(later.status, 0) << later.out << later.err;
    EXPECT_EQ(later.LastLine(), "Summary: 1 article fetched, 1 file decoded, 0 failed, 0 skipped")
        << later.out;
    // The joined file lands in the Detach folder under the host and group, and it must equal the
    // fixture payload.
    EXPECT_TRUE(CTempDir::ReadFile(m_root / "data/127.0.0.1/alt.test/Detach/series.bin") ==
                ReadFixture("multi.bin"));
}

TEST_F(CliDownload, EachFailureSaysWhy)
{
    struct
    {
        const char* name;
        std::function<void(CNntpTestServer&)> script;
        std::string host;
        int port; // 0: the test server's
        std::string login;
        std::string command;
        // This is a piece of text that the run's standard error must contain.
        std::string said;
    } cases[] = {
        {"refused port", nullptr, "127.0.0.1", ClosedPort(), "", "download",
         "The connection failed. (127.0.0.1 port "},
        {"unknown host", nullptr, "no-such-host.invalid", 119, "", "download",
         "The connection failed. (no-such-host.invalid: "},
        {"login wanted", [](CNntpTestServer& s) { s.RequireAuth("user", "secret"); }, "127.0.0.1", 0, "",
         "download",
         "The request was denied by the server. (the server wants a user name and password: 480 "
         "authentication required)"},
        {"wrong password", [](CNntpTestServer& s) { s.RequireAuth("user", "secret"); }, "127.0.0.1", 0,
         " --user user --password Wr0ngPw", "download",
         "The AUTHINFO PASS command failed. (the server refused the user name or password: 481 "
         "authentication failed)"},
        {"greeting, then closed",
         [](CNntpTestServer& s) { s.On("group", "", CNntpTestServer::EAction::ReplyAndClose); }, "127.0.0.1",
         0, "", "download", "(the server closed the connection)"},
        {"no such newsgroup", [](CNntpTestServer&) {}, "127.0.0.1", 0, "", "download",
         "(newsgroup alt.test: 411 no such group)"},
        {"list wants a login", [](CNntpTestServer& s) { s.RequireAuth("user", "secret"); }, "127.0.0.1", 0,
         "", "groups download",
         "tarnwick-cli groups download 127.0.0.1: An error occurred as a result of an invalid or negative "
         "response. (the server wants a user name and password: 480 authentication required)"},
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh root and its own server, and the config folder under the
        // fixture's root is passed to every run.
        CTempDir root(CTempDir::None);
        CNntpTestServer server;
        if (c.script)
            c.script(server);
        // Only the missing-newsgroup case lacks the group, so its group request draws the 411
        // reply.
        if (std::string(c.name) != "no such newsgroup")
            server.AddGroup(kGroup, 1, 1);
        // Nonzero ports come from the table: either the closed port, or 119 for the host name that
        // cannot be looked up.
        const int port = c.port ? c.port : server.Port();
        for (const std::string& command :
             {"server add " + c.host + " --port " + std::to_string(port) + c.login,
              "category add " + c.host + " Test", "groups add " + c.host + " " + kGroup,
              "subscribe " + c.host + " Test " + kGroup})
            ASSERT_EQ(CCliRun(root.Path(), command, m_root / "config").status, 0) << command;
        // The download command takes a host and a group, while groups download takes only the
        // host.
        const std::string arguments =
            c.command == "download" ? "download " + c.host + " " + kGroup : c.command + " " + c.host;
        const CCliRun run(root.Path(), arguments, m_root / "config");
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_TRUE(Contains(run.err, c.said)) << run.err;
        // The password from the wrong-password case must show in neither output stream.
        EXPECT_FALSE(Contains(run.err + run.out, "Wr0ngPw")) << "a password in the output";
    }
}
} // namespace
