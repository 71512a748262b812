// Articles as today's posting programs write them, through the pipeline: MIME names in
// Content-Disposition, BinHex banners, short uuencoded files and yEnc header variants.
#include "PipelineFixture.h"

#include <algorithm>

using ArticleForms = PipelineFixture;

TEST_F(ArticleForms, MimeAttachmentsNamedInContentDisposition)
{
    Deliver("mime-forms.art", "1");
    Run({"1"});
    EXPECT_EQ(EventLog(), "");
    const std::vector<std::pair<std::string, std::string>> files = {
        {"disp.bin", "disp.bin"},
        {"picture.png", "picture.png"},
        {"brucke.bin", "\xC3\x9C"
                       "ber die Br\xC3\xBC"
                       "cke mit einem recht langen Namen f\xC3\xBC"
                       "r die Fortsetzung.zip"},
        {"gruss.bin", "Gr\xC3\xBC\xC3\x9F"
                      "e.mp3"},
        // A name with folders ("../../etc/passwd") stays inside the Detach folder, as its last
        // component.
        {"hostile.bin", "passwd"},
    };
    std::string attachments;
    for (const auto& [payload, name] : files)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(FileExists(Detach() + "/" + name)) << ::testing::PrintToString(DetachFiles());
        EXPECT_TRUE(CTempDir::ReadFile(Detach() + "/" + name) == Payload(payload));
        attachments += name + "|";
    }
    EXPECT_EQ(DetachFiles().size(), files.size());
    EXPECT_EQ(Column("select Attachment from Article", "Attachment"), std::vector<std::string>{attachments});
    // The article keeps its text part, without the encoded parts.
    const std::string kept = CTempDir::ReadFile(Article("1"));
    EXPECT_NE(kept.find("The files are attached."), std::string::npos);
    EXPECT_EQ(kept.find("Content-Disposition: attachment"), std::string::npos);
}

TEST_F(ArticleForms, BinHexUnderTheBannersOfItsEncoders)
{
    Deliver("binhex-macutils.art", "1");
    Deliver("binhex-program.art", "2");
    Run({"1", "2"});
    EXPECT_EQ(EventLog(), "");
    ASSERT_TRUE(FileExists(Detach() + "/banner.bin"));
    EXPECT_TRUE(CTempDir::ReadFile(Detach() + "/banner.bin") == Payload("banner.bin"));
    // The second copy of the same file gets the time-stamped name.
    const std::vector<std::string> names = DetachFiles();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[1].rfind("banner.bin.", 0), 0u);
    EXPECT_TRUE(CTempDir::ReadFile(Detach() + "/" + names[1]) == Payload("banner.bin"));
    EXPECT_EQ(CTempDir::ReadFile(Article("1")).find("you knew that already"), std::string::npos);
}

TEST_F(ArticleForms, ShortUuencodedFilesAreDecoded)
{
    // Ten lines or fewer once encoded, after a text and alone in the body.
    Deliver("small-uu.art", "1");
    Deliver("small-uu-bare.art", "2");
    Run({"1", "2"});
    EXPECT_EQ(EventLog(), "");
    const std::vector<std::string> names = DetachFiles();
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names)
        EXPECT_TRUE(CTempDir::ReadFile(Detach() + "/" + name) == Payload("small.txt")) << name;
    EXPECT_EQ(Column("select Attachment from Article order by ArticleID", "Attachment")[0], "small.txt|");
}

TEST_F(ArticleForms, YEncAsPostersWriteIt)
{
    // A name with blanks, blanks after the =yend values, the CRC in capitals; and a series with
    // begin and end on its =ybegin lines whose last part has no crc32.
    Deliver("yenc-blanks.art", "1");
    Deliver("yseries-2.art", "2");
    Deliver("yseries-3.art", "3");
    Deliver("yseries-1.art", "4");
    Run({"1", "2", "3", "4"});
    ASSERT_TRUE(FileExists(Detach() + "/file name with blanks.bin")) << EventLog();
    EXPECT_TRUE(CTempDir::ReadFile(Detach() + "/file name with blanks.bin") == Payload("yforms.bin"));
    ASSERT_TRUE(FileExists(Detach() + "/yseries.bin")) << EventLog();
    EXPECT_TRUE(CTempDir::ReadFile(Detach() + "/yseries.bin") == Payload("yseries.bin"));
}

TEST_F(ArticleForms, LogShowsTheSubjectDecodedOnOneLine)
{
    Deliver("latin1.art", "1");
    Deliver("latin1-qp.art", "2");
    Run({"1", "2"});
    const std::vector<std::string> logs = Logs();
    const auto logged = [&](const std::string& suffix)
    {
        return std::any_of(logs.begin(), logs.end(),
                           [&](const std::string& line)
                           {
                               return line.size() >= suffix.size() &&
                                      line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
                           });
    };
    EXPECT_TRUE(logged("subject: \xC3\x9C"
                       "ber die Br\xC3\xBC"
                       "cke"));
    EXPECT_TRUE(logged("subject: Gr\xC3\xBC\xC3\x9F"
                       "e gefaltet"));
    // What is stored stays as posted.
    EXPECT_EQ(Column("select Subject from Article order by ArticleID", "Subject")[0],
              "=?UTF-8?B?w5xiZXIgZGllIEJyw7xja2U=?=");
}
