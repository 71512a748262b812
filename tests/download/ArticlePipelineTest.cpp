/*
 * Drives the article pipeline through PipelineFixture. Deliver places a corpus article under a
 * number, and Run processes a list of numbers. The checks then read the Detach folder, the Article
 * and Part tables, the log lines and the event log of errors. The cases cover decoding and
 * stripping each encoding, HTML pages, batch re-runs, replies, the subject filter, failing
 * articles, names aimed out of the Detach folder, damaged yEnc, work folders, and text lent from
 * the fetch.
 */
#include "PipelineFixture.h"
#include "download/CArticlePipeline.h"

#include <algorithm>

namespace
{
// Matches a whole log line exactly, not a substring.
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

using ArticlePipeline = PipelineFixture;

TEST_F(ArticlePipeline, SingleAttachmentsOfEveryEncodingAreDecodedAndStripped)
{
    const std::vector<std::pair<std::string, std::string>> cases = {{"uu.art", "photo.jpg"},
                                                                    {"yenc.art", "single.bin"},
                                                                    {"mime.art", "data.bin"},
                                                                    {"binhex.art", "hexfile.bin"}};
    std::vector<std::string> numbers;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        numbers.push_back(std::to_string(i + 1));
        Deliver(cases[i].first, numbers.back());
    }
    Deliver("text.art", "5");
    numbers.push_back("5");
    Run(numbers);

    EXPECT_EQ(EventLog(), "");
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const std::string& name = cases[i].second;
        ASSERT_TRUE(FileExists(Detach() + "/" + name)) << name;
        EXPECT_TRUE(CTempDir::ReadFile(Detach() + "/" + name) == Payload(name)) << name;
        EXPECT_TRUE(Contains(Logs(), "Decoded file - " + name)) << name;
    }
    // Attachment lists each decoded name followed by '|'; the plain text article has an empty
    // value.
    EXPECT_EQ(Column("select Attachment from Article order by ArticleID", "Attachment"),
              (std::vector<std::string>{"photo.jpg|", "single.bin|", "data.bin|", "hexfile.bin|", ""}));

    // The articles keep their text without the blocks; a plain one stays as fetched.
    const std::string uu = CTempDir::ReadFile(Article("1"));
    EXPECT_EQ(uu.find("begin 644"), std::string::npos);
    EXPECT_NE(uu.find("Here it is."), std::string::npos);
    EXPECT_NE(uu.find("Bye"), std::string::npos);
    EXPECT_EQ(CTempDir::ReadFile(Article("2")).find("=ybegin"), std::string::npos);
    const std::string mime = CTempDir::ReadFile(Article("3"));
    EXPECT_EQ(mime.find("base64"), std::string::npos);
    EXPECT_NE(mime.find("The file is attached."), std::string::npos);
    EXPECT_EQ(CTempDir::ReadFile(Article("5")), CTempDir::ReadFile(Corpus("text.art")));

    // The log gives the size in whole units of 1000 bytes, truncated: 2999 bytes print as 2.
    const std::string size = std::to_string(GetFileSize(Corpus("text.art")) / 1000);
    const std::vector<std::string> expected = {"Parsing 5...",
                                               "Downloaded article 5  size: " + size + " KB  subject: Hello",
                                               "Updating thread info...", "Parsing article..."};
    const std::vector<std::string> logs = Logs();
    // Compares the last four log lines, so the log must hold at least four for logs.end() - 4 to
    // be valid.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), logs.end() - 4)) << logs.back();
    // The work files are gone with the pipeline.
    EXPECT_TRUE(std::filesystem::is_empty(m_root / "tmp"));
}

TEST_F(ArticlePipeline, HtmlMessageBecomesPageWithEscapedHeaderBlock)
{
    Deliver("html.art", "7");
    Run({"7"});
    // The HTML article's file is replaced by a page under the same name plus .mht, and its MHT
    // column is set.
    EXPECT_FALSE(FileExists(Article("7")));
    const std::string page = CTempDir::ReadFile(Article("7") + ".mht");
    EXPECT_NE(page.find("<body bgcolor=\"white\"><font face=\"arial\" size=\"2\">Sender: Poster&nbsp;"
                        "<a href=\"mailto:poster@example.invalid\">poster@example.invalid</a><br>"
                        "Subject: rich &lt;page&gt;<br>"),
              std::string::npos)
        << page;
    EXPECT_EQ(Column("select MHT from Article", "MHT"), std::vector<std::string>{"1"});
    EXPECT_TRUE(Contains(Logs(), "converted to HTML document."));
}

TEST_F(ArticlePipeline, StoredArticleIsNotReadAgainInBatchMode)
{
    Deliver("text.art", "1");
    Run({"1"});
    // The file is changed between runs. A second batch run must not parse it again, so its content
    // stays "changed", one row remains, and the log ends at the parsing line.
    DeliverText("changed", "1");
    Run({"1"});
    EXPECT_EQ(CTempDir::ReadFile(Article("1")), "changed");
    EXPECT_EQ(Column("select ArticleID from Article", "ArticleID"), std::vector<std::string>{"1"});
    EXPECT_EQ(Logs().back(), "Parsing 1...");
}

TEST_F(ArticlePipeline, RepliesAndRequestsAreNoParts)
{
    Deliver("reply-part.art", "1");
    Deliver("req-part.art", "2");
    Deliver("reply.art", "3");
    Deliver("text.art", "4");
    Run({"4", "3", "1", "2"});
    // Neither reply-part nor req-part adds a Part row, and no article is marked multipart.
    EXPECT_TRUE(Column("select ID from Part", "ID").empty());
    EXPECT_EQ(Column("select MultiPart from Article order by ArticleID", "MultiPart"),
              (std::vector<std::string>{"0", "0", "0", "0"}));
    // The reply is counted into the thread of its original.
    EXPECT_EQ(Column("select Re from Article where ArticleID = 3", "Re"), std::vector<std::string>{"1"});
}

TEST_F(ArticlePipeline, RejectedArticleLosesFileAndRowButKeepsDecodedFiles)
{
    // With these filter words, uu.art is expected to be rejected in both modes 0 and 1.
    SetFilter(true, "wanted\r\nalso wanted");
    for (int mode : {0, 1})
    {
        Deliver("uu.art", "1");
        // The same mode is given to Run and to Column, so each mode's result is read back in that
        // mode.
        Run({"1"}, mode);
        EXPECT_FALSE(FileExists(Article("1"))) << mode;
        EXPECT_TRUE(Column("select ArticleID from Article", "ArticleID", mode).empty()) << mode;
    }
    EXPECT_EQ(DetachFiles().size(), 2u); // photo.jpg and its time-stamped twin
    EXPECT_EQ(CTempDir::ReadFile(Detach() + "/photo.jpg"), Payload("photo.jpg"));

    // With "PHOTO" as the filter word, the same article is kept, so rejection depends on the
    // words.
    SetFilter(true, "PHOTO");
    Deliver("uu.art", "2");
    Run({"2"});
    EXPECT_EQ(Column("select ArticleID from Article", "ArticleID"), std::vector<std::string>{"2"});
}

TEST_F(ArticlePipeline, FailedArticleIsLoggedAndTheNextOneProcessed)
{
    Deliver("text.art", "9");
    DeliverText("no empty line anywhere", "10");
    DeliverText("Subject: nul\r\nDate: Mon, 05 Jun 2006 10:00:00 +0000\r\n\r\nbefore" + std::string(1, '\0') +
                    "after\r\n",
                "11");
    DeliverText("Subject: bad date\r\nDate: someday\r\n\r\nbody\r\n", "12");
    // Article 8 was never delivered, 10 has no empty line, 12 has a bad date and ../9 is no valid
    // number. Article 11 holds a NUL byte. One failure must not stop the rest of the list.
    Run({"8", "10", "12", "11", "9", "../9"});
    const std::string log = EventLog();
    EXPECT_NE(log.find("function: CDownloadEx::ProcessArticlesEx  server: news.example news group: alt.test "
                       "article: 8\nFailed to open file " +
                       Article("8")),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("article: 12\nUnsupported date format: someday"), std::string::npos) << log;
    EXPECT_NE(log.find("article: ../9\nInvalid article number ../9"), std::string::npos) << log;
    // Only 9 and 11 get rows: the NUL byte does not stop an article from being stored.
    EXPECT_EQ(Column("select ArticleID from Article order by ArticleID", "ArticleID"),
              (std::vector<std::string>{"9", "11"}));
    // The failed article's work files stay until the next article overwrites them.
    EXPECT_EQ(CTempDir::ReadFile(Article("10")), "no empty line anywhere");
}

TEST_F(ArticlePipeline, HostileNamesStayInsideTheDetachFolder)
{
    Deliver("uu-hostile.art", "1");
    Deliver("yenc-hostile.art", "2");
    // Broken MIME: a Base64 part that is no Base64, named to leave the folder.
    DeliverText("Subject: broken\r\nDate: Mon, 05 Jun 2006 10:00:00 +0000\r\nContent-Type: multipart/mixed; "
                "boundary=\"b\"\r\n\r\n--b\r\nContent-Type: application/octet-stream; name=\"../../x\"\r\n"
                "Content-Transfer-Encoding: base64\r\n\r\n!!! no base64 here !!!\r\n--b\r\n",
                "3");
    Run({"1", "2", "3"});
    EXPECT_EQ(EventLog(), "");
    EXPECT_EQ(Column("select count(*) as N from Article", "N"), std::vector<std::string>{"3"});
    EXPECT_FALSE(FileExists(m_root / "x"));
    // Whatever uulib makes of the broken part lands in the Detach folder too.
    const std::vector<std::string> names = DetachFiles();
    // The uu and yEnc articles each give a file, and the broken Base64 part may add more.
    ASSERT_GE(names.size(), 2u);
    for (const std::string& name : names)
        EXPECT_TRUE(IsSafeComponent(name)) << name;
    // These paths lie outside the Detach folder, and none of them may exist after the run.
    EXPECT_FALSE(FileExists(m_root / "escape.jpg"));
    EXPECT_FALSE(FileExists(Group() + "/escape.jpg"));
    EXPECT_FALSE(FileExists("/tmp/evil/x.bin"));
}

TEST_F(ArticlePipeline, FailedYEncDecodeLeavesOlderFileAndKeepsTheBlock)
{
    // An existing file under the name both yEnc articles carry.
    CTempDir::WriteFile(Detach() + "/single.bin", "older good file");
    Deliver("yenc-damaged.art", "1");
    Deliver("yenc.art", "2");
    Run({"1", "2"});
    EXPECT_EQ(CTempDir::ReadFile(Detach() + "/single.bin"), "older good file");
    // A failed decode leaves the encoded block in the article.
    EXPECT_NE(CTempDir::ReadFile(Article("1")).find("=ybegin"), std::string::npos);
    // The good one is placed beside the older file under the time-stamped name.
    const std::vector<std::string> names = DetachFiles();
    ASSERT_EQ(names.size(), 2u);
    // The stamped name begins with the full name and ends with the extension again.
    EXPECT_EQ(names[1].rfind("single.bin.", 0), 0u);
    EXPECT_EQ(names[1].substr(names[1].size() - 4), ".bin");
    EXPECT_EQ(CTempDir::ReadFile(Detach() + "/" + names[1]), Payload("single.bin"));
    // The failed article records no attachment; the good one records its stamped name.
    EXPECT_EQ(Column("select Attachment from Article order by ArticleID", "Attachment"),
              (std::vector<std::string>{"", names[1] + "|"}));
}

TEST_F(ArticlePipeline, EveryPipelineHasAPrivateWorkFolderOfItsOwn)
{
    // A worker that outlived a stop and an on-line fetch beside a run: two
    // pipelines alive at once in one process.
    CArticlePipeline batch(kHost, kGroup, 0, Group(), Detach(), CSeams::Sink());
    CArticlePipeline online(kHost, kGroup, 1, Group(), Detach(), CSeams::Sink());
    EXPECT_NE(batch.WorkFolder(), online.WorkFolder());
    for (const std::string& folder : {batch.WorkFolder(), online.WorkFolder()})
    {
        // symlink_status does not follow links, so a link to a folder fails the directory check.
        const auto status = std::filesystem::symlink_status(folder);
        EXPECT_EQ(status.type(), std::filesystem::file_type::directory) << folder;
        // After masking, the permissions must equal owner_all: only the owner may read, write or
        // enter the folder.
        EXPECT_EQ(status.permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all)
            << folder;
    }
}

TEST_F(ArticlePipeline, FetchedTextServesOnlyTheArticleItWasFetchedAs)
{
    // The fetch lends its text instead of the file being read back; a text lent
    // for one number never stands in for another article.
    Deliver("text.art", "4");
    DeliverText("Subject: as stored\r\nDate: Mon, 05 Jun 2006 10:00:00 +0000\r\n\r\nbody\r\n", "5");
    {
        CArticlePipeline pipeline(kHost, kGroup, 0, Group(), Detach(), CSeams::Sink());
        const std::string lent = "Subject: lent for five\r\n\r\nother\r\n";
        // Text is lent under number 5 while the list processes article 4 first.
        pipeline.LendFetchedText("5", lent);
        pipeline.ProcessArticlesEx({"4", "5"});
    }
    EXPECT_EQ(EventLog(), "");
    // Neither stored subject is the lent one: 4 keeps Hello and 5 keeps the subject of its
    // delivered file.
    EXPECT_EQ(Column("select Subject from Article order by ArticleID", "Subject"),
              (std::vector<std::string>{"Hello", "as stored"}));
}
