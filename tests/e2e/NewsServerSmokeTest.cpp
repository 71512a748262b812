/*
 * Two smoke checks against the live news server that CE2EServer describes, spoken in raw NNTP
 * through CRawNntp. One greets, selects local.test, posts an article with a unique subject and
 * reads it back by the group's last article number. The other walks the login exchange on the
 * authenticating port. Each test first passes the port to TW_REQUIRE_NEWS_SERVER before any
 * connection is opened.
 */
#include "CE2EServer.h"
#include "CRawNntp.h"

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
// The steady clock's tick count makes each run's subject differ from earlier runs, so the exact
// Subject line can be searched for in the fetched article.
std::string UniqueToken()
{
    return std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}
} // namespace

TEST(NewsServerSmoke, GreetsSelectsPostsAndReadsBack)
{
    const auto& server = CE2EServer::Get();
    TW_REQUIRE_NEWS_SERVER(server.port);

    CRawNntp nntp(server.host, server.port);
    ASSERT_EQ(nntp.Greeting().substr(0, 3), "200") << nntp.Greeting();
    ASSERT_EQ(nntp.Command("GROUP local.test").substr(0, 3), "211");

    const std::string subject = "smoke " + UniqueToken();
    // The body's second line starts with a dot, so it only comes back unchanged if the
    // dot-stuffing on posting and the un-stuffing on reading agree.
    const std::string article = "From: smoke@tarnwick.test\r\nNewsgroups: local.test\r\nSubject: " + subject +
                                "\r\n\r\nfirst line\r\n.starts with a dot\r\n";
    const std::string posted = nntp.Post(article);
    ASSERT_EQ(posted.substr(0, 3), "240") << posted;

    // The new article is the group's last one: "211 count first last name".
    std::istringstream group(nntp.Command("GROUP local.test"));
    std::string code, count, first, last;
    group >> code >> count >> first >> last;
    ASSERT_EQ(code, "211");
    // The body is taken to be the last two lines of what Fetch returns, hence the size check
    // before indexing from the end.
    const auto fetched = nntp.Fetch("ARTICLE " + last);
    ASSERT_EQ(fetched[0].substr(0, 3), "220") << fetched[0];
    EXPECT_NE(std::find(fetched.begin(), fetched.end(), "Subject: " + subject), fetched.end());
    ASSERT_GE(fetched.size(), 3u);
    EXPECT_EQ(fetched[fetched.size() - 2], "first line");
    EXPECT_EQ(fetched.back(), ".starts with a dot");
}

TEST(NewsServerSmoke, LoginPortRefusesUntilAuthenticated)
{
    const auto& server = CE2EServer::Get();
    TW_REQUIRE_NEWS_SERVER(server.authPort);
    ASSERT_FALSE(server.authUser.empty()) << "no login in the test server's settings";

    CRawNntp nntp(server.host, server.authPort);
    // Before login the GROUP is refused with 480; then 381 asks for the password, 281 accepts it,
    // and the same GROUP now answers 211.
    EXPECT_EQ(nntp.Command("GROUP local.auth").substr(0, 3), "480");
    EXPECT_EQ(nntp.Command("AUTHINFO USER " + server.authUser).substr(0, 3), "381");
    EXPECT_EQ(nntp.Command("AUTHINFO PASS " + server.authPassword).substr(0, 3), "281");
    EXPECT_EQ(nntp.Command("GROUP local.auth").substr(0, 3), "211");
}
