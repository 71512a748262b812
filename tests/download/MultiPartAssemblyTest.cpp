/*
 * Feeds the part articles of split files through the download pipeline, then checks what the Part
 * and PartTree tables, the stored articles, the Detach folder and the logs hold. Parts collect in
 * the tables until every part number of the set is present. Then the file is joined, the rows are
 * cleared and each part article is cut to its header. The cases cover yEnc and uuencode, parts
 * arriving out of order or twice, a failed join, sets without an encoding and zero-based
 * numbering.
 */
#include "PipelineFixture.h"

#include <algorithm>

namespace
{
bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

class MultiPartAssembly : public PipelineFixture
{
protected:
    std::vector<std::string> PartRows(const std::string& column)
    {
        return Column("select " + column + " from Part order by ID", column);
    }
    std::vector<std::string> TreeRows(const std::string& column)
    {
        return Column("select " + column + " from PartTree order by FileIndex, FileName", column);
    }
    // A joined part keeps its own header and the end line.
    void ExpectReducedToHeader(const std::string& number, const std::string& fixture)
    {
        const std::string original = CTempDir::ReadFile(Corpus(fixture));
        const std::string header = original.substr(0, original.find("\r\n\r\n") + 2);
        EXPECT_EQ(CTempDir::ReadFile(Article(number)), header + "\r\n.\r\n") << number;
    }
};

TEST_F(MultiPartAssembly, YEncSeriesOutOfOrderOverTwoRuns)
{
    Deliver("ymulti-3.art", "21");
    Deliver("ymulti-1.art", "22");
    Run({"21", "22"});
    // Parts 3 and 1 make one Part row with 2 of 3 read. The tree lists article 22 first because
    // FileIndex follows the part number, not the order of arrival.
    EXPECT_EQ(PartRows("ReadCount"), std::vector<std::string>{"2"});
    EXPECT_EQ(PartRows("TotalCount"), std::vector<std::string>{"3"});
    EXPECT_EQ(PartRows("EncodingType"), std::vector<std::string>{"Y"});
    EXPECT_EQ(TreeRows("FileName"), (std::vector<std::string>{"22", "21"}));
    // Until the set is complete, the part articles stay whole and nothing is detached.
    EXPECT_TRUE(DetachFiles().empty());
    EXPECT_EQ(CTempDir::ReadFile(Article("21")), CTempDir::ReadFile(Corpus("ymulti-3.art")));

    Deliver("ymulti-2.art", "23");
    Run({"23"});
    // Part 2 completes the set, so the file is joined and its Part and PartTree rows are deleted.
    EXPECT_EQ(CTempDir::ReadFile(Detach() + "/series.bin"), Payload("series.bin"));
    EXPECT_TRUE(PartRows("ID").empty());
    EXPECT_TRUE(TreeRows("PartID").empty());
    EXPECT_EQ(Column("select Attachment from Article order by ArticleID", "Attachment"),
              (std::vector<std::string>{"series.bin|", "series.bin|", "series.bin|"}));
    EXPECT_EQ(Column("select MultiPart from Article order by ArticleID", "MultiPart"),
              (std::vector<std::string>{"1", "1", "1"}));
    ExpectReducedToHeader("21", "ymulti-3.art");
    ExpectReducedToHeader("22", "ymulti-1.art");
    ExpectReducedToHeader("23", "ymulti-2.art");
    EXPECT_TRUE(Contains(Logs(), "Decoded multi-part file - series.bin"));
    EXPECT_NE(EventLog().find("Decoded yEncoded multi-part file - series.bin\r\n"), std::string::npos);
    // The joining leaves nothing in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(m_root / "tmp"));
}

TEST_F(MultiPartAssembly, PartRecordsThatCannotBeWrittenLeaveTheArticleStored)
{
    // The article's statements share one transaction; a failure in the part
    // records keeps the row stored before it, as a statement of its own would.
    CAfxDataAccessNNTP(kHost, kGroup, 0).Execute("drop table PartTree");
    Deliver("ymulti-1.art", "22");
    Deliver("text.art", "23");
    Run({"22", "23"});
    EXPECT_NE(EventLog().find("article: 22\n"), std::string::npos) << EventLog();
    // Both articles are stored, including 23 after the failure, and 22 is still marked as a part.
    EXPECT_EQ(Column("select ArticleID from Article order by ArticleID", "ArticleID"),
              (std::vector<std::string>{"22", "23"}));
    EXPECT_EQ(Column("select MultiPart from Article where ArticleID = 22", "MultiPart"),
              std::vector<std::string>{"1"});
    // The set's own statements go together: no Part row without its PartTree row.
    EXPECT_TRUE(PartRows("ID").empty());
    // The part whose records failed is not cut to its header.
    EXPECT_EQ(CTempDir::ReadFile(Article("22")), CTempDir::ReadFile(Corpus("ymulti-1.art")));
}

TEST_F(MultiPartAssembly, UuencodeSeriesJoinedInPartOrder)
{
    Deliver("umulti-2.art", "31");
    Deliver("umulti-3.art", "32");
    Deliver("umulti-1.art", "33");
    // Although delivered as parts 2, 3 and 1, the series is joined in part order with no
    // improper-part message.
    Run({"31", "32", "33"});
    EXPECT_EQ(EventLog().find("improper"), std::string::npos) << EventLog();
    ASSERT_TRUE(FileExists(Detach() + "/archive.bin"));
    EXPECT_TRUE(CTempDir::ReadFile(Detach() + "/archive.bin") == Payload("archive.bin"));
    EXPECT_NE(EventLog().find("Decoded UUEncoded or Base64 encoded multi-part file - archive.bin"),
              std::string::npos);
    ExpectReducedToHeader("31", "umulti-2.art");
    EXPECT_TRUE(PartRows("ID").empty());

    // The same series again: the name exists, so the new file gets the time-stamped name.
    Deliver("umulti-1.art", "41");
    Deliver("umulti-2.art", "42");
    Deliver("umulti-3.art", "43");
    Run({"41", "42", "43"});
    // Sorted, the plain name comes first, so names[1] is the new file whose name starts with
    // archive.bin.
    const std::vector<std::string> names = DetachFiles();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].rfind("archive.bin.", 0), 0u);
    EXPECT_TRUE(CTempDir::ReadFile(Detach() + "/" + names[1]) == Payload("archive.bin"));
}

TEST_F(MultiPartAssembly, PartFetchedAgainCountsOnce)
{
    Deliver("ymulti-1.art", "51");
    Deliver("ymulti-1.art", "52");
    Deliver("ymulti-2.art", "53");
    Run({"51", "52", "53"});
    // Two different part numbers so far: not complete, nothing joined.
    EXPECT_EQ(PartRows("ReadCount"), std::vector<std::string>{"2"});
    // The same part 1 arrives twice. The later copy, 52, takes its place in the tree, and
    // ReadCount stays 2.
    EXPECT_EQ(TreeRows("FileName"), (std::vector<std::string>{"52", "53"}));
    EXPECT_TRUE(DetachFiles().empty());

    Deliver("ymulti-3.art", "54");
    Run({"54"});
    EXPECT_EQ(CTempDir::ReadFile(Detach() + "/series.bin"), Payload("series.bin"));
    EXPECT_TRUE(PartRows("ID").empty());
}

TEST_F(MultiPartAssembly, FailedJoinKeepsThePartArticles)
{
    // Part 1 in yEnc, part 2 uuencoded: the series is typed yEnc and cannot be joined.
    Deliver("mixed-1.art", "61");
    Deliver("mixed-2.art", "62");
    Run({"61", "62"});
    const std::string log = EventLog();
    // The log names both article numbers of the failed set.
    EXPECT_NE(log.find("DecodeMultiYEncodeBody failed. failed to decode multi-part yencoded document. 61 62  "
                       "error from UnixYdecode "),
              std::string::npos)
        << log;
    // The rows of the set are removed, but both articles stay as delivered and nothing is
    // detached.
    EXPECT_TRUE(PartRows("ID").empty());
    EXPECT_EQ(CTempDir::ReadFile(Article("61")), CTempDir::ReadFile(Corpus("mixed-1.art")));
    EXPECT_EQ(CTempDir::ReadFile(Article("62")), CTempDir::ReadFile(Corpus("mixed-2.art")));
    EXPECT_TRUE(DetachFiles().empty());
    EXPECT_TRUE(std::filesystem::is_empty(m_root / "tmp"));
}

TEST_F(MultiPartAssembly, SeriesWithoutEncodingIsForgottenButKeptOnDisk)
{
    const std::string longName(300, 'n');
    const auto deliver = [&](const std::string& subject, const std::string& number)
    {
        DeliverText("Subject: " + subject + "\r\nDate: Mon, 05 Jun 2006 10:00:00 +0000\r\n\r\nplain\r\n.\r\n",
                    number);
    };
    // A marker beyond the 255 characters kept of a subject is no marker.
    deliver(longName + " (1/2)", "70");
    deliver("(1/2) " + longName, "71");
    deliver("(2/2) " + longName, "72");
    Run({"70", "71", "72"});
    const std::string log = EventLog();
    // The marker of article 70 sits past character 255, so that article is no part and never
    // reaches the log.
    EXPECT_EQ(log.find("InputFile = 70"), std::string::npos) << log;
    // Only 71 and 72 form a set. With no encoding it is reported with its subject cut to 255
    // characters: 6 for "(2/2) " plus 249 of the name.
    EXPECT_NE(log.find("Invalid encoding type: \r\nSubject: (2/2) " + longName.substr(0, 249) +
                       "\r\nNews group alt.test\r\nInputFile = 72"),
              std::string::npos)
        << log;
    // The set is dropped from the tables, yet all three articles remain as files and as rows.
    EXPECT_TRUE(PartRows("ID").empty());
    for (const char* number : {"70", "71", "72"})
        EXPECT_TRUE(FileExists(Article(number))) << number;
    EXPECT_EQ(Column("select count(*) as N from Article", "N"), std::vector<std::string>{"3"});
}

TEST_F(MultiPartAssembly, ZeroBasedSeriesAndHugeTotal)
{
    DeliverText(
        "Subject: big (1/10000)\r\nDate: Mon, 05 Jun 2006 10:00:00 +0000\r\n\r\n=ybegin part=1 line=128 "
        "size=9 name=big\r\n=ypart begin=1 end=3\r\nabc\r\n=yend size=3 part=1\r\n.\r\n",
        "81");
    Run({"81"});
    // The total comes from the marker in the subject even at 10000 parts, and a single part logs
    // nothing.
    EXPECT_EQ(PartRows("TotalCount"), std::vector<std::string>{"10000"});
    EXPECT_EQ(EventLog(), "");
    for (int part : {0, 1})
        DeliverText("Subject: zero (" + std::to_string(part) +
                        "/1)\r\nDate: Mon, 05 Jun 2006 10:00:00 +0000\r\n\r\ntext\r\n.\r\n",
                    std::to_string(90 + part));
    Run({"90"});
    // Part number 0 marks the new set as zero-based, while the row for article 81 holds 0.
    EXPECT_EQ(PartRows("ZeroBased"), (std::vector<std::string>{"0", "1"}));
    Run({"91"});
    // Part numbers 0 and 1 of 1 make the set complete; it has no encoding.
    EXPECT_NE(EventLog().find("InputFile = 91"), std::string::npos);
}
