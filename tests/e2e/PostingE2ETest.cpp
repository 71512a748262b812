// tarnwick-cli post against the real news server; what it posted is read back
// over a bare socket and decoded by uudeview, not by the program itself.
#include "CE2EServer.h"
#include "CRawNntp.h"
#include "support/CTempDir.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>

namespace
{
// Exit status and merged stdout and stderr of one CLI run; status stays -1 when the pipe fails or
// the program does not exit normally.
struct CCliResult
{
    int status = -1;
    std::string output;
};

// Single-quotes a word for the shell; an embedded quote closes the quoting, adds an escaped quote
// and reopens, so it's becomes 'it'\''s'.
std::string Quoted(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

CCliResult RunCli(const std::vector<std::string>& args)
{
    std::string command = Quoted(TW_CLI_PATH);
    for (const std::string& arg : args)
        command += " " + Quoted(arg);
    // Stderr is joined to stdout so warnings and errors can be searched in one output string.
    command += " 2>&1";
    CCliResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, got);
    const int status = pclose(pipe);
    // pclose returns a wait status; only a normal exit yields its exit code, and a signal gives
    // -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The first 256 bytes run through every value 0 to 255 so each byte value is sure to be encoded;
// after that the low byte of a seeded Mersenne Twister keeps runs repeatable.
std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i < 256 ? i : generator() & 0xff);
    return data;
}

std::string Unique()
{
    return std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
}

// The articles of a group whose subject starts with a prefix: number -> subject.
std::map<long long, std::string> FindBySubject(CRawNntp& nntp, const std::string& group,
                                               const std::string& prefix)
{
    std::istringstream reply(nntp.Command("GROUP " + group));
    std::string code, count, first, last;
    reply >> code >> count >> first >> last;
    std::map<long long, std::string> found;
    // An unknown group or an empty one yields an empty map rather than an XOVER over a range that
    // does not exist.
    if (code != "211" || std::stoll(count) == 0)
        return found;
    if (nntp.Command("XOVER " + first + "-" + last).substr(0, 3) != "224")
        return found;
    for (const std::string& line : nntp.ReadBlock())
    {
        const auto tab = line.find('\t');
        // An overview line is number, tab, subject, tab, and so on; e.g. "123\tsplit 9
        // (01/04)\t..." gives key 123 and subject "split 9 (01/04)".
        const std::string subject = line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1);
        if (subject.rfind(prefix, 0) == 0)
            found[std::stoll(line.substr(0, tab))] = subject;
    }
    return found;
}

class PostingE2E : public ::testing::Test
{
protected:
    // Registers the server and its groups, including local.nowhere, which the catalogue holds but
    // the server lacks, and sets the sender, reply address, split size and network timeouts the
    // tests rely on.
    void SetUp() override
    {
        TW_REQUIRE_NEWS_SERVER(CE2EServer::Get().port);
        const std::string host = CE2EServer::Get().host;
        ASSERT_EQ(RunCli({"server", "add", host}).status, 0);
        ASSERT_EQ(
            RunCli({"groups", "add", host, "local.test", "local.binaries", "local.other", "local.nowhere"})
                .status,
            0);
        for (const auto& [section, name, value, kind] : std::vector<std::array<std::string, 4>>{
                 {"User", "FromEMailAddress", "poster@tarnwick.test", "--text"},
                 {"User", "ReplyToEMailAddress", "replies@tarnwick.test", "--text"},
                 {"User", "SplitSize", "500", "--number"},
                 {"Advanced", "ConnectionRetry", "3", "--number"},
                 {"Advanced", "ConnectTimeout", "10", "--number"},
                 {"Advanced", "ReceiveTimeout", "60", "--number"}})
            ASSERT_EQ(RunCli({"config", "set", section, name, value, kind}).status, 0) << name;
        // The body's second line starts with a dot to test dot-stuffing in both directions.
        CTempDir::WriteFile(m_dir / "body.txt", "First line of the body.\n.A line that starts with a dot\n");
    }

    // Posts body.txt to the space-separated groups with the given subject; extra options such as
    // --attach are appended.
    CCliResult Post(const std::string& groups, const std::string& subject,
                    std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"post",     "--host",      CE2EServer::Get().host,
                                      "--groups", groups,        "--subject",
                                      subject,    "--body-file", m_dir / "body.txt"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunCli(args);
    }

    // Saves the bodies of the numbered articles and lets uudeview decode them.
    std::string DecodeWithUudeview(CRawNntp& nntp, const std::vector<long long>& numbers,
                                   const std::string& name)
    {
        const std::string in = m_dir / "fetched";
        const std::string out = m_dir / "decoded";
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
        std::string files;
        for (long long number : numbers)
        {
            const auto article = nntp.Fetch("ARTICLE " + std::to_string(number));
            EXPECT_EQ(article[0].substr(0, 3), "220") << article[0];
            std::string text;
            // Skips the status line and joins the rest with plain newlines, so uudeview sees the
            // headers and body as an ordinary text file.
            for (size_t i = 1; i < article.size(); ++i)
                text += article[i] + "\n";
            const std::string path = in + "/" + std::to_string(number) + ".txt";
            CTempDir::WriteFile(path, text);
            files += " " + Quoted(path);
        }
        // All fetched parts go to one uudeview call so it can join split parts; the decoded file
        // is then read from the output folder under its original name.
        const std::string command = "uudeview -i -o -q -p " + Quoted(out + "/") + files + " >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return CTempDir::ReadFile(out + "/" + name);
    }

    CTempDir m_dir{CTempDir::MakeCurrent | CTempDir::OwnSettings};
};
} // namespace

TEST_F(PostingE2E, TextArticleArrivesWithComposedHeadersAndBody)
{
    const std::string subject = "text post " + Unique();
    // Cross-posted to two groups; finding it in local.other and checking the Newsgroups line shows
    // both groups reached the server.
    const auto result = Post("local.test local.other", subject);
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("Posting a message to local.test local.other succeeded."), std::string::npos)
        << result.output;

    CRawNntp nntp(CE2EServer::Get().host, CE2EServer::Get().port);
    const auto found = FindBySubject(nntp, "local.other", subject);
    ASSERT_EQ(found.size(), 1u);
    const auto article = nntp.Fetch("ARTICLE " + std::to_string(found.begin()->first));
    auto has = [&](const std::string& line)
    { return std::find(article.begin(), article.end(), line) != article.end(); };
    // The groups given with a space must arrive comma-separated in the header.
    EXPECT_TRUE(has("Newsgroups: local.test,local.other"));
    EXPECT_TRUE(has("From: poster@tarnwick.test"));
    EXPECT_TRUE(has("Reply-To: replies@tarnwick.test"));
    EXPECT_TRUE(has("Subject: " + subject));
    EXPECT_TRUE(has("X-Newsreader: Tarnwick Reader 2.0"));
    ASSERT_GE(article.size(), 3u);
    EXPECT_EQ(article[article.size() - 2], "First line of the body.");
    EXPECT_EQ(article.back(), ".A line that starts with a dot");
}

TEST_F(PostingE2E, SmallAttachmentDecodesByteForByte)
{
    const std::string data = RandomBytes(70000, 7);
    CTempDir::WriteFile(m_dir / "small.bin", data);
    const std::string subject = "attachment " + Unique();
    const auto result = Post("local.binaries", subject, {"--attach", m_dir / "small.bin"});
    ASSERT_EQ(result.status, 0) << result.output;

    CRawNntp nntp(CE2EServer::Get().host, CE2EServer::Get().port);
    const auto found = FindBySubject(nntp, "local.binaries", subject);
    ASSERT_EQ(found.size(), 1u);
    // A 70,000-byte file stays under no split, so a single article holds the whole attachment.
    EXPECT_EQ(DecodeWithUudeview(nntp, {found.begin()->first}, "small.bin"), data);
}

TEST_F(PostingE2E, LargeFileGoesAsNumberedPartsThatDecodeByteForByte)
{
    // 1,200,000 bytes make 1,626,688 bytes of uuencoded lines: four parts at 500,000.
    const std::string data = RandomBytes(1200000, 11);
    CTempDir::WriteFile(m_dir / "large.bin", data);
    const std::string subject = "split " + Unique();
    const auto result = Post("local.binaries", subject, {"--attach", m_dir / "large.bin"});
    ASSERT_EQ(result.status, 0) << result.output;

    CRawNntp nntp(CE2EServer::Get().host, CE2EServer::Get().port);
    const auto found = FindBySubject(nntp, "local.binaries", subject);
    // Four numbered parts plus the (00/04) article make five matches for the subject.
    ASSERT_EQ(found.size(), 5u);
    std::vector<std::string> subjects;
    std::vector<long long> partNumbers;
    for (const auto& [number, text] : found)
    {
        subjects.push_back(text);
        // The (00/04) article is left out of decoding; only parts 01 to 04 are handed to uudeview.
        if (text.find("(00/") == std::string::npos)
            partNumbers.push_back(number);
    }
    // The map is ordered by article number, so the subjects are checked in posting order.
    EXPECT_EQ(subjects,
              (std::vector<std::string>{subject + " (00/04)", subject + " (01/04)", subject + " (02/04)",
                                        subject + " (03/04)", subject + " (04/04)"}));
    EXPECT_EQ(DecodeWithUudeview(nntp, partNumbers, "large.bin"), data);
}

TEST_F(PostingE2E, RejectedArticleIsAWarningAndAFailure)
{
    // In the catalogue but unknown to the server: the server calls the article bad.
    const auto result = Post("local.nowhere", "rejected " + Unique());
    // A rejected post exits with 1 and never prints the success message.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("CPostArticleForm::ThreadProc\nBad article, posting rejected by server"),
              std::string::npos)
        << result.output;
    // INN's own reason beside ours.
    EXPECT_NE(result.output.find("\nThe server said: 441 "), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("succeeded"), std::string::npos) << result.output;
}

TEST_F(PostingE2E, SubjectWithALineBreakIsRefusedBeforeAnythingIsSent)
{
    // The line break would smuggle a second header into the article, so the post must be refused
    // before any connection is used.
    const auto result = Post("local.test", "two\r\nControl: cancel <x@y>");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.output.find("The subject must not contain a line break."), std::string::npos)
        << result.output;
}
