/*
 * Exercises CAfxEncode, a decoding engine used in two ways. LoadInput parses an input file into an
 * indexed list of entries that GetFileCount, GetFileName and GetFileState report on, and DFileTo
 * writes them out one by one. DecodeSingleBlock instead loads a file and writes its entry into a
 * folder, returning the name it chose. Decoded output is compared byte for byte with fixture
 * files, and a clash with an existing file leads to the TimeStampedName layout, which is also
 * checked on its own. Further cases cover entries without data, indexes past the list, names aimed
 * out of the folder, one engine per thread, dot-stuffed articles and subjects ending in a slash.
 */
#include "DecoderFixtures.h"
#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "download/CAfxEncode.h"
#include "download/CollisionName.h"
#include "support/CTempDir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <vector>
#include <thread>

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

TEST(AfxEncode, UuencodedFileDecodesUnderItsName)
{
    CTempDir dir;
    CAfxEncode engine;
    // LoadInput returns 0 once the input is parsed; the uu fixture holds one file, so index 0 is
    // its only entry.
    ASSERT_EQ(engine.LoadInput(FixturePath("uu/photo.uue")), 0u);
    ASSERT_EQ(engine.GetFileCount(), 1u);
    // Before writing, the state equals kStateOk exactly; after DFileTo the kStateDecoded bit is
    // added, which is why the later check masks for that bit instead of comparing.
    EXPECT_EQ(engine.GetFileState(0), CAfxEncode::kStateOk);
    EXPECT_EQ(engine.GetFileName(0), "photo.jpg");
    // DFileTo takes a full output path, not a folder, and returns 0 when the file is written.
    EXPECT_EQ(engine.DFileTo(0, dir / "photo.jpg"), 0u);
    EXPECT_EQ(CTempDir::ReadFile(dir / "photo.jpg"), ReadFixture("uu.bin"));
    EXPECT_TRUE(engine.GetFileState(0) & CAfxEncode::kStateDecoded);
}

TEST(AfxEncode, BinHexAndNamedMimeDecode)
{
    const std::pair<std::string, std::string> cases[] = {{"binhex/file.hqx", "binhex.bin"},
                                                         {"mime/named.eml", "mime.bin"}};
    for (const auto& [input, original] : cases)
    {
        CTempDir dir;
        CAfxEncode engine;
        // DecodeSingleBlock returns an empty string when it writes nothing, so the name is
        // asserted before it is used to build a path.
        std::string name = engine.DecodeSingleBlock(FixturePath(input), dir.Path());
        ASSERT_FALSE(name.empty()) << input;
        EXPECT_EQ(CTempDir::ReadFile(dir / name), ReadFixture(original)) << input;
    }
}

TEST(AfxEncode, ACollisionGivesTheTimeStampedNameAndLeavesTheExistingFile)
{
    CTempDir dir;
    // A file already under the decoded name, which both calls below must leave untouched.
    CTempDir::WriteFile(dir / "photo.jpg", "keep");
    {
        CAfxEncode engine;
        ASSERT_EQ(engine.LoadInput(FixturePath("uu/photo.uue")), 0u);
        // DFileTo refuses to overwrite the given path and reports it through a nonzero result and
        // LastMessage. This engine is scoped so it is gone before the next one is made, since a
        // thread may hold only one engine at a time.
        EXPECT_EQ(engine.DFileTo(0, dir / "photo.jpg"), 7u);
        EXPECT_EQ(engine.LastMessage(), "Output file exists");
    }
    CAfxEncode engine;
    // Unlike DFileTo, DecodeSingleBlock picks another name instead of failing: the full name, a
    // date-time stamp, then the extension again.
    std::string name = engine.DecodeSingleBlock(FixturePath("uu/photo.uue"), dir.Path());
    EXPECT_THAT(name, MatchesRegex("photo\\.jpg\\.[0-9]{8}-[0-9]{6}\\.jpg"));
    EXPECT_EQ(CTempDir::ReadFile(dir / "photo.jpg"), "keep");
    EXPECT_EQ(CTempDir::ReadFile(dir / name), ReadFixture("uu.bin"));
}

TEST(AfxEncode, ANameWithoutDotEndsWithADot)
{
    CTempDir dir;
    CTempDir::WriteFile(dir / "README", "keep");
    CAfxEncode engine;
    // With no extension to repeat, the stamped name ends in a bare dot.
    EXPECT_THAT(engine.DecodeSingleBlock(FixturePath("uu/nodot.uue"), dir.Path()),
                MatchesRegex("README\\.[0-9]{8}-[0-9]{6}\\."));
}

TEST(AfxEncode, TimeStampedNameLayout)
{
    std::tm local{};
    local.tm_year = 2024 - 1900, local.tm_mon = 0, local.tm_mday = 2;
    // tm_isdst = -1 lets mktime settle daylight saving itself, so the moment maps back to 03:04:05
    // local time in any zone.
    local.tm_hour = 3, local.tm_min = 4, local.tm_sec = 5, local.tm_isdst = -1;
    std::time_t moment = std::mktime(&local);
    // The stamp is local time as YYYYMMDD-HHMMSS: year 2024, month index 0 plus 1 and day 2 give
    // 20240102, and 3, 4, 5 give 030405.
    EXPECT_EQ(TimeStampedName("photo.jpg", moment), "photo.jpg.20240102-030405.jpg");
    EXPECT_EQ(TimeStampedName("README", moment), "README.20240102-030405.");
}

TEST(AfxEncode, ABase64EntryWithoutNameCarriesNoDataAndIsNotDecoded)
{
    CTempDir dir;
    CAfxEncode engine;
    ASSERT_EQ(engine.LoadInput(FixturePath("mime/nameless.eml")), 0u);
    ASSERT_GE(engine.GetFileCount(), 1u);
    bool sawNameless = false;
    // The nameless part can sit among other entries, so every entry is searched for the "(No
    // Data)" placeholder name.
    for (uint32_t i = 0; i < engine.GetFileCount(); ++i)
        if (engine.GetFileName(i) == "(No Data)")
        {
            sawNameless = true;
            EXPECT_TRUE(engine.GetFileState(i) & CAfxEncode::kStateNoData);
            EXPECT_NE(engine.GetFileState(i), CAfxEncode::kStateOk);
            // Writing such an entry fails with a nonzero result and creates no file, which the
            // empty-folder check below confirms.
            EXPECT_EQ(engine.DFileTo(i, dir / "x"), 4u);
        }
    EXPECT_TRUE(sawNameless);
    EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

TEST(AfxEncode, IndexesOutsideTheList)
{
    CAfxEncode engine;
    EXPECT_EQ(engine.GetFileCount(), 0u);
    // Index checks differ by method: GetFileState and DFileTo return kInvalidIndex, while
    // GetFileName throws.
    EXPECT_EQ(engine.GetFileState(0), CAfxEncode::kInvalidIndex);
    EXPECT_EQ(engine.DFileTo(3, "unused"), CAfxEncode::kInvalidIndex);
    try
    {
        engine.GetFileName(0);
        FAIL() << "no error raised";
    }
    catch (const CCustomException& error)
    {
        EXPECT_EQ(error.Message(), "invalid property array index");
    }
}

TEST(AfxEncode, HostileNamesStayInsideTheFolder)
{
    // Four fixtures, hostile0 to hostile3, each carry a name meant to leave the output folder.
    for (int i = 0; i < 4; ++i)
    {
        CTempDir root;
        std::string out = root / "out";
        // Output goes into a subfolder so that a file escaping one level up would show in the root
        // listing.
        std::filesystem::create_directory(out);
        CAfxEncode engine;
        std::string name =
            engine.DecodeSingleBlock(FixturePath("uu/hostile" + std::to_string(i) + ".uue"), out);
        ASSERT_FALSE(name.empty()) << i;
        EXPECT_TRUE(IsSafeComponent(name)) << name;
        EXPECT_THAT(FolderEntries(out), ElementsAre(name));
        // One entry in out and nothing beside out in the root shows the file was written nowhere
        // else.
        EXPECT_THAT(FolderEntries(root.Path()), ElementsAre("out"));
    }
}

TEST(AfxEncode, ObjectsInSequenceDoNotSeeEachOthersEntries)
{
    {
        CAfxEncode first;
        ASSERT_EQ(first.LoadInput(FixturePath("uu/photo.uue")), 0u);
        EXPECT_EQ(first.GetFileCount(), 1u);
    }
    CAfxEncode second;
    // A fresh engine starts with an empty list, although an earlier engine on this thread loaded
    // an entry.
    EXPECT_EQ(second.GetFileCount(), 0u);
    ASSERT_EQ(second.LoadInput(FixturePath("uu/nodot.uue")), 0u);
    ASSERT_EQ(second.GetFileCount(), 1u);
    EXPECT_EQ(second.GetFileName(0), "README");
}

TEST(AfxEncode, ThreadsTakeTurnsWithTheEngine)
{
    CTempDir dir;
    auto work = [&](const std::string& tag)
    {
        // Each round gets its own folder; in a shared folder, later rounds would get the
        // time-stamped name instead of photo.jpg.
        for (int round = 0; round < 10; ++round)
        {
            std::string folder = dir / (tag + std::to_string(round));
            std::filesystem::create_directory(folder);
            // The engine dies at the end of each round before the next is made, so neither thread
            // ever holds two at once.
            CAfxEncode engine;
            EXPECT_EQ(engine.DecodeSingleBlock(FixturePath("uu/photo.uue"), folder), "photo.jpg");
            EXPECT_EQ(engine.GetFileCount(), 1u);
        }
    };
    std::thread a(work, "a"), b(work, "b");
    a.join();
    b.join();
}

TEST(AfxEncode, ASecondObjectOnTheSameThreadIsRefused)
{
    CAfxEncode first;
    // The second engine is declared while first is still alive on the same thread.
    EXPECT_THROW(CAfxEncode second, CCustomException);
}

TEST(AfxEncode, ADotStuffedArticleAsTheServerSentItDecodesExactly)
{
    // A 59-byte file ends in a 14-byte line, whose length character is ".": the
    // server sends that line with a second dot in front.
    CTempDir dir;
    // 59 bytes split into uuencode lines of 45 and 14 bytes; the last line's length character is
    // 14 + 32 = 46, the code of the dot.
    std::string original;
    for (int i = 0; i < 59; ++i)
        original += static_cast<char>(i * 7 + 1);
    CTempDir::WriteFile(dir / "small.bin", original);
    // The shell changes into the folder first, so the begin line carries the bare name small.bin.
    ASSERT_EQ(std::system(("cd " + dir.Path() + " && uuencode small.bin small.bin > small.uue").c_str()), 0);
    std::string encoded = CTempDir::ReadFile(dir / "small.uue");
    std::string stuffed = "Subject: small\r\n\r\n";
    size_t start = 0;
    bool sawDotLine = false;
    // Rebuilds the output as a server sends it: CRLF line ends, a second dot before any line that
    // starts with one, and a lone dot ending the article.
    while (start < encoded.size())
    {
        size_t end = encoded.find('\n', start);
        std::string line = encoded.substr(start, end - start);
        if (!line.empty() && line[0] == '.')
        {
            line = "." + line;
            sawDotLine = true;
        }
        stuffed += line + "\r\n";
        start = end + 1;
    }
    stuffed += ".\r\n";
    // Without a dot-led line, the unstuffing this test is about would not be exercised.
    ASSERT_TRUE(sawDotLine);
    CTempDir::WriteFile(dir / "article", stuffed);

    CAfxEncode engine;
    ASSERT_EQ(engine.LoadInput(dir / "article"), 0u);
    ASSERT_EQ(engine.GetFileCount(), 1u);
    ASSERT_EQ(engine.DFileTo(0, dir / "out.bin"), 0u);
    EXPECT_EQ(CTempDir::ReadFile(dir / "out.bin"), original);
    EXPECT_EQ(CTempDir::ReadFile(dir / "article"), stuffed); // the stored article stays as it was
}

// uulib reads past the end of a subject that ends in a slash (it looks for the total of a
// part number there): such subjects reach it without the slash, and the file still decodes.
// A NUL ends a line early for uulib, which then joins the next line to the subject, so the
// slash can come from there. A Sanitize build sees the overread itself.
TEST(AfxEncode, SubjectsEndingInASlashDecode)
{
    using namespace std::string_literals;
    const std::string subjects[] = {"Subject: photo.jpg (1/\r\n",
                                    "subject: photo.jpg (1/ \t\r\n",
                                    "Subject: photo.jpg (1/\f\r\n",
                                    "Subject: photo.jpg (1/ \v\r\n",
                                    // A fold that holds only blanks.
                                    "Subject: photo.jpg (1/\r\n \r\n",
                                    "Subject: photo.jpg (1/\n \t\n",
                                    // A line of blanks only is an empty line, not a fold.
                                    "Subject: photo.jpg (1/\r\n \r\n 1.0\r\n",
                                    "Subject: photo.jpg\r\n (1/\r\n",
                                    "Subject: photo.jpg (1/\rX-Note: cr\r\n",
                                    "Subject: //\r\n",
                                    "Subject: photo.jpg\0junk\r\nX-Note: (0/\r\n"s,
                                    "Subject: photo.jpg\xff\xff\0\0\x04g (0/\nc),$\xff\xdf g (0/\n"s,
                                    "Subject: photo.jpg\0\rX-Note: a\0b\rX-Other: (1/\r\n"s,
                                    // An empty line ends the header: what follows is no fold.
                                    "Subject: photo.jpg (0/    \n\n 1.0\r\n",
                                    "Subject: photo.jpg (0/\r\r 1.0\r\n"};
    // Copied into a vector so the generated long subjects can be appended.
    std::vector<std::string> all(std::begin(subjects), std::end(subjects));
    // Long subjects that uulib itself would cut right after the slash of "(1/)".
    for (size_t length = 250; length <= 262; ++length)
        all.push_back("Subject: " + std::string(length - 4, 'h') + "(1/)\r\n");
    // Each long subject's text is exactly length characters, for example 246 'h' plus "(1/)" for
    // 250, so the slash falls at offsets 248 to 260 across the cases.
    for (const std::string& subject : all)
    {
        CTempDir dir;
        // The article is a From line, the subject under test, an empty line that ends the header,
        // then the uu fixture as the body.
        CTempDir::WriteFile(dir / "article", "From: poster@example.invalid\r\n" + subject + "\r\n" +
                                                 ReadFixture("uu/photo.uue"));
        CAfxEncode engine;
        std::string name = engine.DecodeSingleBlock(dir / "article", dir.Path());
        // The name must come from the begin line in the body, whatever the subject held.
        ASSERT_EQ(name, "photo.jpg") << subject;
        EXPECT_EQ(CTempDir::ReadFile(dir / name), ReadFixture("uu.bin")) << subject;
    }
}
