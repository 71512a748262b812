// The pieces of a post that need no server: the uuencoder (checked against
// sharutils), the wire writer, the composed headers and the part splitter.
#include "nntp/CArticleWriter.h"
#include "nntp/CPostComposer.h"
#include "nntp/CUUEncodeUtil.h"
#include "nntp/CUUEncoder.h"
#include "support/CTempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <random>

namespace
{
// The first 256 bytes run through every value 0 to 255 in order, so any file of 256 bytes or more
// holds each byte value. Later bytes come from a Mersenne Twister seeded with seed, so each size
// always gets the same data.
std::string Bytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(i < 256 ? i : generator() & 0xff);
    return data;
}

// Appends a newline after each line the encoder hands back, so the text can be compared with the
// file the uuencode program writes.
std::string EncodeToText(const std::string& path, const std::string& name)
{
    std::string text;
    EXPECT_TRUE(
        CUUEncoder::EncodeFile(path, name, [&](std::string_view line) { text.append(line).append("\n"); }));
    return text;
}

// Runs the system uuencode with path and name in single quotes and returns the file it wrote
// beside path. A non-zero exit status fails the test.
std::string Sharutils(const std::string& path, const std::string& name)
{
    const std::string out = path + ".sharutils";
    const std::string command = "uuencode '" + path + "' '" + name + "' > '" + out + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return CTempDir::ReadFile(out);
}
} // namespace

TEST(UUEncoder, MatchesSharutilsAtEveryLineBoundary)
{
    CTempDir dir;
    // 14 bytes make a last line that starts with "." (length 14 + 32); 45 is one full line.
    for (size_t size : {0u, 1u, 2u, 3u, 14u, 44u, 45u, 46u, 90u, 65536u, 65537u, 200000u})
    {
        const std::string path = dir / ("f" + std::to_string(size));
        CTempDir::WriteFile(path, Bytes(size, static_cast<unsigned>(size)));
        // uuencode writes the file's mode into its begin line, so the mode is fixed to keep the
        // expected text independent of the process umask.
        std::filesystem::permissions(path, std::filesystem::perms(0644));
        EXPECT_EQ(EncodeToText(path, "name.bin"), Sharutils(path, "name.bin")) << size << " bytes";
    }
}

TEST(UUEncoder, MissingFileFailsAndNamesCannotBreakTheBeginLine)
{
    EXPECT_FALSE(CUUEncoder::EncodeFile("/nonexistent/file", "x", [](std::string_view) {}));
    // The name keeps only what follows the last slash, and CR and LF become underscores, so a name
    // cannot end the begin line early.
    EXPECT_EQ(CUUEncoder::BeginName("/tmp/a\nb\rc.bin"), "a_b_c.bin");
}

TEST(ArticleWriter, StuffsDotsEndsLinesWithCrLfAndStopsAfterAFailedSink)
{
    std::string wire;
    // The true argument turns dot stuffing on. The comma expression appends the block and then
    // reports success.
    CArticleWriter writer([&](std::string_view block) { return wire.append(block), true; }, true);
    writer.Text("one\n.two\r\n..three\nlast");
    writer.Line(".");
    ASSERT_TRUE(writer.Flush());
    // ".two" gains one dot, "..three" gains one more, "last" gets CR LF although it had no
    // newline, and the lone "." becomes ".." so it is not read as the end of the article.
    EXPECT_EQ(wire, "one\r\n..two\r\n...three\r\nlast\r\n..\r\n");

    std::string mail;
    // With stuffing off, a leading dot passes unchanged and only the CR LF ending is added.
    CArticleWriter plain([&](std::string_view block) { return mail.append(block), true; }, false);
    plain.Line(".kept");
    plain.Flush();
    EXPECT_EQ(mail, ".kept\r\n");

    int calls = 0;
    CArticleWriter failing([&](std::string_view) { return ++calls, false; }, true);
    // A 300 KiB line exceeds one block, so the sink is called at once and fails. After that
    // neither Line nor Flush calls the sink again, as the call count of one shows.
    failing.Line(std::string(300 * 1024, 'x')); // beyond one block: flushed at once
    failing.Line("more");
    EXPECT_FALSE(failing.Flush());
    EXPECT_TRUE(failing.Failed());
    EXPECT_EQ(calls, 1);
}

TEST(PostComposer, ComposesTheHeaderTableAndPartSubjects)
{
    CPostData item;
    // Commas, semicolons and runs of spaces all separate groups, and Compose joins them with
    // single commas.
    item.newsgroups = "alt.a, alt.b;alt.c  alt.d";
    item.subject = "Holiday";
    item.body = "text";
    CPostComposer composer("me@example.com", "reply@example.com");
    // With part and count both zero, the subject carries no part suffix.
    composer.Compose(item, true, 0, 0);
    EXPECT_EQ(composer.Headers(),
              (std::vector<std::string>{"Newsgroups: alt.a,alt.b,alt.c,alt.d", "From: me@example.com",
                                        "Subject: Holiday", "Reply-To: reply@example.com",
                                        "X-Newsreader: Tarnwick Reader 2.0"}));
    item.parts = {"p1", "p2", "p3"};
    // A count of 3 adds a two-digit suffix, so part 0 reads (00/03).
    composer.Compose(item, false, 0, 3);
    EXPECT_EQ(composer.Headers()[2], "Subject: Holiday (00/03)");
    composer.Compose(item, false, 3, 3);
    EXPECT_EQ(composer.Headers()[2], "Subject: Holiday (03/03)");
    // Part 3 maps to the third entry of parts, "p3", which is no file on disk, and UnreadableFile
    // returns that name.
    EXPECT_EQ(composer.UnreadableFile(), "p3");
    // Numbers are padded to at least two digits, not to the width of the count, so 12 of 120 stays
    // 12. An empty subject still keeps the leading space.
    EXPECT_EQ(CPostComposer::PartSubject("", 12, 120), " (12/120)");
}

TEST(PostComposer, RefusesLineBreaksInHeaderValues)
{
    struct Case
    {
        std::string subject, newsgroups, from, replyTo;
        bool refused;
    };
    // Each refused case puts CR LF or a lone LF into one of the four values, which would otherwise
    // start a new header line such as Control, Approved or Bcc.
    const Case cases[] = {
        {"plain", "a.b", "me@x", "r@x", false},      {"two\r\nControl: cancel", "a.b", "me@x", "r@x", true},
        {"lf\nonly", "a.b", "me@x", "r@x", true},    {"s", "a.b\nApproved: yes", "me@x", "r@x", true},
        {"s", "a.b", "me@x\r\nBcc: y", "r@x", true}, {"s", "a.b", "me@x", "r@x\n", true},
    };
    for (const Case& c : cases)
    {
        // A non-empty problem text means the values are refused.
        EXPECT_EQ(!CPostComposer::HeaderProblem(c.subject, c.newsgroups, c.from, c.replyTo).empty(),
                  c.refused)
            << c.subject << "|" << c.newsgroups;
        CPostData item;
        item.subject = c.subject;
        item.newsgroups = c.newsgroups;
        CPostComposer composer(c.from, c.replyTo);
        if (c.refused)
        {
            // Compose must throw for every set that HeaderProblem refuses. Accepted sets are
            // checked only through HeaderProblem.
            EXPECT_ANY_THROW(composer.Compose(item, true, 0, 0));
        }
    }
}

TEST(SplitIntoParts, CutsAfterTheLineThatPassesTheSizeAndKeepsCounting)
{
    CTempDir dir;
    // 1,200,000 bytes give about 26,667 encoded lines of 61 characters, roughly 1,626,700
    // characters of content. A limit of 500,000 therefore yields four parts.
    const std::string data = Bytes(1200000, 3);
    CTempDir::WriteFile(dir / "big.bin", data);
    unsigned counter = 0;
    std::vector<std::string> parts;
    // The splitter takes counter by reference and names each part after it, under the directory.
    // counter ends at the number of the last part file opened.
    CUUEncodeUtil splitter(dir.Path(), counter);
    ASSERT_TRUE(splitter.SplitIntoParts(dir / "big.bin", 500000, parts));
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_EQ(parts.front(), dir / "1");
    EXPECT_EQ(counter, 4u);

    // Joined, the parts are the .uu text with CR LF; each part but the last holds
    // just over 500,000 bytes of line content, less its last line not.
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const std::string text = CTempDir::ReadFile(parts[i]);
        joined += text;
        size_t content = 0, lastLine = 0;
        // Sums the lengths of the CR LF terminated lines in this part and remembers the length of
        // the last one.
        for (size_t at = 0; at < text.size();)
        {
            const size_t end = text.find("\r\n", at);
            lastLine = end - at;
            content += lastLine;
            at = end + 2;
        }
        if (i + 1 < parts.size())
        {
            // The cut falls after the line that crosses the limit: the sum passes 500,000 only
            // with that line, and stays at or below it without.
            EXPECT_GT(content, 500000u);
            EXPECT_LE(content - lastLine, 500000u);
        }
    }
    // The whole encoding is left in big.bin.uu with LF endings. Turning those into CR LF must
    // reproduce the joined parts exactly.
    std::string uu = CTempDir::ReadFile(dir / "big.bin.uu");
    std::string expected;
    for (size_t at = 0; at < uu.size();)
    {
        const size_t end = uu.find('\n', at);
        expected += uu.substr(at, end - at) + "\r\n";
        at = end + 1;
    }
    EXPECT_EQ(joined, expected);

    // The counter is never reset: a second split goes on from 5.
    std::vector<std::string> more;
    ASSERT_TRUE(splitter.SplitIntoParts(dir / "big.bin", 500000, more));
    EXPECT_EQ(more.front(), dir / "5");
}

TEST(SplitIntoParts, AnEmptyLastPartIsDeletedAndAMissingFileGivesNoParts)
{
    CTempDir dir;
    CTempDir::WriteFile(dir / "tiny.bin", "abc");
    unsigned counter = 0;
    std::vector<std::string> parts;
    // A limit of one byte: every line longer than that closes its part ("`" does
    // not), so "end" closes the third part and the fourth stays empty.
    ASSERT_TRUE(CUUEncodeUtil(dir.Path(), counter).SplitIntoParts(dir / "tiny.bin", 1, parts));
    EXPECT_EQ(parts, (std::vector<std::string>{dir / "1", dir / "2", dir / "3"}));
    EXPECT_EQ(CTempDir::ReadFile(dir / "3"), "`\r\nend\r\n");
    // The counter is 4 because part 4 was opened before it turned out empty and was removed.
    EXPECT_EQ(counter, 4u);
    EXPECT_FALSE(std::filesystem::exists(dir / "4"));

    std::vector<std::string> none;
    // A missing source makes the split fail, and no part name is added.
    EXPECT_FALSE(CUUEncodeUtil(dir.Path(), counter).SplitIntoParts(dir / "missing.bin", 500000, none));
    EXPECT_TRUE(none.empty());
}
