/*
 * Unit tests for the NNTP transport: error texts by code, host resolution, status code parsing,
 * fingerprint normalisation and the dial-up object are tested directly, without a network.
 * SocketLineTest connects a CMyNNTP session to the test bed's scripted server in SetUp and sends
 * QUIT in TearDown. Each of its tests scripts a reply with server.On, sends the command itself and
 * then reads with the session's low-level calls. These tests pin how partial lines, oversized
 * lines, malformed status codes and closed sockets are reported.
 */
#include "NntpTestBed.h"

#include "nntp/CMyNNTP.h"
#include "nntp/CNNTPError.h"
#include "nntp/CRasSN.h"
#include "nntp/CSocketClient.h"
#include "nntp/CTlsSession.h"

#include "core/CCustomException.h"

using Action = CNntpTestServer::EAction;

// Codes past the table's texts, above it or negative, give the bounds message instead of a text.
TEST(NntpErrorTest, TextsByCode)
{
    EXPECT_EQ(CNNTPError::GetErrorString(0), "Operation completed successfully.");
    EXPECT_EQ(CNNTPError::GetErrorString(37),
              "An error occurred as a result of an invalid or negative response.");
    EXPECT_EQ(CNNTPError::GetErrorString(98), "Aborted by user.");
    EXPECT_EQ(CNNTPError::GetErrorString(106), "Invalid value of the parameter.");
    EXPECT_EQ(CNNTPError::GetErrorString(151),
              "CUT_ERR::GetErrorString: ErrorString array improperly initialized");
    EXPECT_EQ(CNNTPError::GetErrorString(152), "CUT_ERR::GetErrorString: Array out of bounds!");
    EXPECT_EQ(CNNTPError::GetErrorString(-1), "CUT_ERR::GetErrorString: Array out of bounds!");
}

TEST(SocketClientTest, ResolveIgnoresEverythingUpToTheLastAtSign)
{
    std::string address;
    EXPECT_EQ(CSocketClient::ResolveHost("127.0.0.1", address), 0);
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(CSocketClient::ResolveHost("me@you@127.0.0.1", address), 0);
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(CSocketClient::ResolveHost("::1", address), 0);
    EXPECT_EQ(address, "::1");
    EXPECT_EQ(CSocketClient::ResolveHost("user@", address), 7);
    EXPECT_EQ(CSocketClient::ResolveHost("no-such-host.invalid", address), 7);
}

class SocketLineTest : public NntpTestBed
{
protected:
    void SetUp() override { ASSERT_EQ(session.NConnect("127.0.0.1"), 0); }
    void TearDown() override { session.Quit(); }
    CMyNNTP session{hosts, CEngineContext::Installed()};
};

// With an 8-byte buffer ReadLine returns at most 7 bytes and stops after a line feed, keeping CR
// and LF. The reads trace as 0123456 (7), 789abc\r (7), the lone \n (1), then next\r\n (6).
TEST_F(SocketLineTest, ReadLineReturnsPiecesOfALongLine)
{
    server.On("help", "0123456789abc\r\nnext\r\n");
    ASSERT_EQ(session.Send("HELP\r\n"), 0);
    char buffer[8];
    EXPECT_EQ(session.ReadLine(buffer, sizeof buffer, 2), 7);
    EXPECT_STREQ(buffer, "0123456");
    EXPECT_EQ(session.ReadLine(buffer, sizeof buffer, 2), 7);
    EXPECT_STREQ(buffer, "789abc\r");
    EXPECT_EQ(session.ReadLine(buffer, sizeof buffer, 2), 1);
    EXPECT_EQ(session.ReadLine(buffer, sizeof buffer, 2), 6);
    EXPECT_STREQ(buffer, "next\r\n");
    // Nothing more: the wait expires.
    EXPECT_EQ(session.ReadLine(buffer, sizeof buffer, 1), 0);
}

// A line longer than MaxLineLength is reported as TooLong and its rest is skipped, so the next
// read gets "after" with its CRLF removed.
TEST_F(SocketLineTest, WholeLinesAreBoundedAndOversizedOnesDropped)
{
    std::string huge(CNNTPClient::MaxLineLength + 10, 'y');
    server.On("help", huge + "\r\nafter\r\n");
    ASSERT_EQ(session.Send("HELP\r\n"), 0);
    std::string line;
    EXPECT_EQ(session.ReadWholeLine(line, 2), CNNTPClient::ELine::TooLong);
    EXPECT_EQ(session.ReadWholeLine(line, 2), CNNTPClient::ELine::Line);
    EXPECT_EQ(line, "after");
    // A server that stops mid-line gives no line, not a piece.
    server.On("date", "111 2026", Action::ReplyAndStall, 5000);
    ASSERT_EQ(session.Send("DATE\r\n"), 0);
    EXPECT_EQ(session.ReadWholeLine(line, 1), CNNTPClient::ELine::None);
}

// A status is exactly three digits at the start, followed by the end, a space or a tab. 4294967520
// is 2^32 + 224, so a parse wrapped to 32 bits would read 224. 0224 and 2240 have four digits, and
// 600 has a first digit out of range.
TEST(NntpReplyTest, StatusCodesAreExactlyThreeDigits)
{
    const int invalid = CNNTPClient::InvalidStatus;
    const std::pair<std::string, int> cases[] = {{"224 overview follows", 224},
                                                 {"224", 224},
                                                 {"224\tx", 224},
                                                 {"111 20261213", 111},
                                                 {"4294967520 overview follows", invalid},
                                                 {"2240 x", invalid},
                                                 {"22 x", invalid},
                                                 {"0224 x", invalid},
                                                 {" 224 x", invalid},
                                                 {"22a x", invalid},
                                                 {"600 x", invalid},
                                                 {"-224 x", invalid},
                                                 {"", invalid}};
    for (const auto& [text, code] : cases)
        EXPECT_EQ(CNNTPClient::StatusCode(text), code) << text;
}

TEST_F(SocketLineTest, AWrappedStatusCodeIsNoReply)
{
    // 4294967496 is 2^32 + 200, so a parse that wrapped would read a success code.
    server.On("help", "4294967496 help follows\r\n");
    ASSERT_EQ(session.Send("HELP\r\n"), 0);
    std::string line;
    // The status is refused, but the line is still returned without its CRLF.
    EXPECT_EQ(session.ReadStatusLine(line, 2), CNNTPClient::InvalidStatus);
    EXPECT_EQ(line, "4294967496 help follows");
}

TEST_F(SocketLineTest, DrainAndConnectedProbe)
{
    server.On("help", "100 a\r\n100 b\r\n");
    ASSERT_EQ(session.Send("HELP\r\n"), 0);
    // Both queued lines are waiting. Drain discards them, so a zero-second wait times out at once
    // and the connection still counts as open.
    EXPECT_EQ(session.Socket().WaitForData(2), CSocketClient::DataWaiting);
    session.Socket().Drain();
    EXPECT_EQ(session.Socket().WaitForData(0), CSocketClient::TimedOut);
    EXPECT_TRUE(session.IsConnected());
    // An empty reply with ReplyAndClose makes the server drop the connection, which the wait
    // reports as ClosedOrFailed and IsConnected then as closed.
    server.On("date", "", Action::ReplyAndClose);
    ASSERT_EQ(session.Send("DATE\r\n"), 0);
    EXPECT_EQ(session.Socket().WaitForData(2), CSocketClient::ClosedOrFailed);
    EXPECT_FALSE(session.IsConnected());
}

// 64 lower-case hex digits pass unchanged. A SHA256: prefix in any case with colon-separated
// upper-case pairs normalises to the same 64 lower-case digits. A path or 63 digits give an empty
// result.
TEST(TlsSessionTest, FingerprintForms)
{
    std::string hex(64, 'a');
    EXPECT_EQ(CTlsSession::NormaliseFingerprint(hex), hex);
    std::string colons;
    // Builds AA:AA:…:AA, 32 pairs joined by 31 colons.
    for (int i = 0; i < 32; ++i)
        colons += std::string(i ? ":" : "") + "AA";
    EXPECT_EQ(CTlsSession::NormaliseFingerprint("SHA256:" + colons), hex);
    EXPECT_EQ(CTlsSession::NormaliseFingerprint("/etc/some.pem"), "");
    EXPECT_EQ(CTlsSession::NormaliseFingerprint(std::string(63, 'a')), "");
}

TEST(DialUpTest, StandInHasNoEntriesAndNeverDials)
{
    std::atomic<HRasConn> published{7};
    // The handle 7 is published beforehand so the test can see AutoDial reset it to 0.
    CRasSN ras(&published);
    std::vector<std::string> entries;
    ras.EnumEntries(entries);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(ras.AutoDial("Office", "u", "p"), 0);
    EXPECT_EQ(published.load(), 0);
    EXPECT_FALSE(ras.IsEntryConnected("Office"));
    EXPECT_EQ(ras.HangUpEntry("Office"), 1);
    EXPECT_EQ(ras.HangUp(5), 0);
    // try and catch rather than EXPECT_THROW, so the exception's message can be checked too.
    try
    {
        ras.HangUp();
        FAIL() << "no error";
    }
    catch (const CCustomException& e)
    {
        EXPECT_EQ(e.Message(), "Invalid dial-up connection.");
    }
    EXPECT_THROW(ras.CheckConnected(), CCustomException);
}
