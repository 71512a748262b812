// Reading a newsgroup in the terminal against the real news server: a small thread
// is posted to local.test, its headers synchronized, then listed, shown as text,
// marked and searched with the command-line tool.
#include "CE2EServer.h"
#include "CShellRun.h"
#include "CRawNntp.h"
#include "support/CTempDir.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/wait.h>

namespace
{
// The numbers listed by an "articles" or "search" output, in order.
std::vector<long long> Numbers(const std::string& listing)
{
    // Collects leading numbers of the listing's rows, skipping the search summary line even though
    // it also starts with a number; e.g. "2 item(s) found" is not taken as article 2.
    std::vector<long long> numbers;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
    {
        long long number = 0;
        // Rows start with the number; the search's closing line counts what it found.
        if (line.find("item(s) found") == std::string::npos &&
            std::sscanf(line.c_str(), "%lld", &number) == 1)
            numbers.push_back(number);
    }
    return numbers;
}

// True when the number is among the listed rows, not merely somewhere in the text.
bool Lists(const std::string& listing, long long number)
{
    for (long long listed : Numbers(listing))
        if (listed == number)
            return true;
    return false;
}
} // namespace

// Posts a three-article thread with a unique token in every subject, then registers the server in
// a fresh configuration and syncs local.test so the CLI can list, show, mark and search them.
class ReadingE2E : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const CE2EServer& server = CE2EServer::Get();
        TW_REQUIRE_NEWS_SERVER(server.port);
        m_token = "twread" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        const std::string id = "<" + m_token + ".1@tarnwick.test>";
        // The sender is an encoded word in ISO-8859-1 and the body is raw ISO-8859-1 bytes, so the
        // show test can check both are turned into UTF-8.
        m_first = Post("From: =?ISO-8859-1?Q?J=F6rg_M=FCller?= <joerg@example.org>\r\n"
                       "Subject: " +
                       m_token +
                       " holiday pictures\r\n"
                       "Message-ID: " +
                       id +
                       "\r\n"
                       "Content-Type: text/plain; charset=ISO-8859-1\r\n\r\n"
                       "Gr\xFC\xDF"
                       "e aus Kreta\r\n.a line that starts with a dot\r\n");
        // The reply's References names the first article's Message-ID, which ties the two into a
        // thread.
        m_reply = Post("From: Bob <bob@example.org>\r\n"
                       "Subject: Re: " +
                       m_token +
                       " holiday pictures\r\n"
                       "References: " +
                       id + "\r\n\r\nThe beach looks fine.\r\n");
        m_other =
            Post("From: Cy <cy@example.org>\r\nSubject: " + m_token + " other things\r\n\r\nnothing\r\n");
        // Post returns 0 when GROUP fails, and the numbers must grow in posting order for the
        // newest-first checks below.
        ASSERT_GT(m_first, 0);
        ASSERT_GT(m_reply, m_first);
        ASSERT_GT(m_other, m_reply);
        CShellRun added = Cli("server add " + server.host + " --port " + std::to_string(server.port));
        ASSERT_EQ(added.status, 0) << added.out;
        CShellRun synced = Cli("sync " + server.host + " local.test");
        ASSERT_EQ(synced.status, 0) << synced.out;
    }

    // Posts the article to local.test and returns its number there.
    long long Post(const std::string& article)
    {
        const CE2EServer& server = CE2EServer::Get();
        CRawNntp nntp(server.host, server.port);
        const std::string posted = nntp.Post("Newsgroups: local.test\r\n" + article);
        EXPECT_EQ(posted.substr(0, 3), "240") << posted;
        // The newest article is the group's last: "211 count first last name".
        std::istringstream group(nntp.Command("GROUP local.test"));
        std::string code;
        long long count = 0, first = 0, last = 0;
        group >> code >> count >> first >> last;
        // Zero stands for a failed GROUP, which the SetUp asserts catch.
        return code == "211" ? last : 0;
    }

    CShellRun Cli(const std::string& arguments, const std::string& errors = "&1")
    {
        // TARNWICK_CONFIG_DIR and -C both point into this test's folder; errors picks the stderr
        // target, "&1" joining it to the output and a file or /dev/null keeping it apart.
        return CShellRun("TARNWICK_CONFIG_DIR='" + m_dir.Path() + "/config' '" + TW_CLI_PATH + "' -C '" +
                        m_dir.Path() + "' " + arguments + " 2>" + errors);
    }
    // Ends with a space so options or numbers can be appended directly.
    std::string Group() const { return CE2EServer::Get().host + " local.test "; }

    CTempDir m_dir;
    std::string m_token;
    long long m_first = 0;
    long long m_reply = 0;
    long long m_other = 0;
};

TEST_F(ReadingE2E, ListsShowsMarksAndSearchesTheThread)
{
    // The list, newest first, with the thread's rows unread.
    CShellRun listed = Cli("articles " + Group() + "--unread", "/dev/null");
    ASSERT_EQ(listed.status, 0) << listed.out;
    EXPECT_NE(listed.out.find("NUMBER"), std::string::npos) << listed.out;
    for (long long number : {m_first, m_reply, m_other})
        EXPECT_TRUE(Lists(listed.out, number)) << number << "\n" << listed.out;
    const std::vector<long long> newest = Numbers(Cli("articles " + Group() + "--limit 3", "/dev/null").out);
    ASSERT_EQ(newest.size(), 3u);
    // Other articles may be newer than the thread, so the newest row is only bounded below by
    // m_other.
    EXPECT_GE(newest[0], m_other);
    EXPECT_GT(newest[0], newest[1]);
    EXPECT_EQ(Numbers(Cli("articles " + Group() + "--sort number --limit 1", "/dev/null").out).size(), 1u);
    // An unknown sort key is a usage error with status 2, not a failure with status 1.
    EXPECT_EQ(Cli("articles " + Group() + "--sort colour", "/dev/null").status, 2);

    // The article as text: decoded sender, the body as posted, then marked read.
    CShellRun shown = Cli("show " + Group() + std::to_string(m_first) + " --text", "/dev/null");
    ASSERT_EQ(shown.status, 0) << shown.out;
    EXPECT_EQ(shown.out.rfind("From: J\xC3\xB6rg M\xC3\xBCller <joerg@example.org>\n", 0), 0u)
        << "the article alone, the fetch's log aside:\n"
        << shown.out;
    EXPECT_NE(shown.out.find("Subject: " + m_token + " holiday pictures\n"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("\n\nGr\xC3\xBC\xC3\x9F"
                             "e aus Kreta\n.a line that starts with a dot\n"),
              std::string::npos)
        << shown.out;
    EXPECT_EQ(shown.out.find('\r'), std::string::npos);
    // The terminating dot line of the NNTP transfer must be stripped from the shown text.
    EXPECT_NE(shown.out.substr(shown.out.size() - 3), "\n.\n") << "the end line is not shown";
    EXPECT_TRUE(Lists(Cli("articles " + Group() + "--read", "/dev/null").out, m_first));
    EXPECT_FALSE(Lists(Cli("articles " + Group() + "--unread", "/dev/null").out, m_first));
    // Without --text, the page's path as before.
    CShellRun page = Cli("show " + Group() + std::to_string(m_first), "/dev/null");
    EXPECT_EQ(page.status, 0);
    EXPECT_NE(page.out.find(".html"), std::string::npos) << page.out;

    // Marks.
    ASSERT_EQ(
        Cli("mark " + Group() + std::to_string(m_first) + " " + std::to_string(m_other) + " --unread").status,
        0);
    CShellRun unread = Cli("articles " + Group() + "--unread", "/dev/null");
    EXPECT_TRUE(Lists(unread.out, m_first));
    EXPECT_TRUE(Lists(unread.out, m_other));
    ASSERT_EQ(Cli("mark " + Group() + std::to_string(m_other) + " --read").status, 0);
    EXPECT_TRUE(Lists(Cli("articles " + Group() + "--read", "/dev/null").out, m_other));
    const std::string errors = m_dir / "errors.txt";
    // An article number not in the group fails with 1, and the message goes to stderr, captured in
    // the file.
    EXPECT_EQ(Cli("mark " + Group() + "999999999 --read", errors).status, 1);
    EXPECT_NE(CTempDir::ReadFile(errors).find("no article 999999999"), std::string::npos)
        << CTempDir::ReadFile(errors);
    // A mark without --read or --unread is a usage error.
    EXPECT_EQ(Cli("mark " + Group() + std::to_string(m_other), "/dev/null").status, 2);

    // Search: every word by default, any with --or, the sender, the stored bodies.
    CShellRun found = Cli("search " + Group() + m_token + " holiday", "/dev/null");
    ASSERT_EQ(found.status, 0) << found.out;
    // Both subjects holding the token and "holiday" match, listed newest first; the other article
    // lacks "holiday".
    EXPECT_EQ(Numbers(found.out), (std::vector<long long>{m_reply, m_first})) << found.out;
    EXPECT_NE(found.out.find("2 item(s) found"), std::string::npos) << found.out;
    EXPECT_EQ(Numbers(Cli("articles " + Group() + "--found", "/dev/null").out),
              (std::vector<long long>{m_reply, m_first}));
    // No subject has both "things" and "pictures", so --and over the subject finds nothing.
    EXPECT_EQ(
        Numbers(Cli("search " + Group() + m_token + " --subject --and things pictures", "/dev/null").out),
        std::vector<long long>{});
    std::vector<long long> any = Numbers(Cli("search " + Group() + "--or " + m_token, "/dev/null").out);
    EXPECT_EQ(any, (std::vector<long long>{m_other, m_reply, m_first}));
    EXPECT_TRUE(Lists(Cli("search " + Group() + "--sender joerg@example.org", "/dev/null").out, m_first));
    // Only the shown article is stored, so only its body can be searched.
    EXPECT_EQ(Numbers(Cli("search " + Group() + "--message kreta", "/dev/null").out),
              std::vector<long long>{m_first});
    EXPECT_EQ(Numbers(Cli("search " + Group() + "--message beach", "/dev/null").out),
              std::vector<long long>{});
    // --subject and --sender together are refused as a usage error.
    EXPECT_EQ(Cli("search " + Group() + "--subject --sender x", "/dev/null").status, 2);
}
