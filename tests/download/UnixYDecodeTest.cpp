/*
 * Drives CUnixYDecode end to end on real files. Each case writes an article into a fresh input
 * folder and decodes it into a sibling output folder. It then checks the returned success flag,
 * the CRLF-ended report lines, the name handed back and what is left in the folders. Single-part
 * cases cover CRC and size checks, escapes, long lines and name cutting, while multi-part cases
 * pass a whole folder through a wildcard and check how gaps, wrong offsets and huge part counts
 * are reported. The answer about existing files is remembered for the whole process, so every case
 * clears it when it is set up.
 */
#include "DecoderFixtures.h"
#include "core/FileOps.h"
#include "download/CUnixYDecode.h"
#include "support/CTempDir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{
// One input folder and one output folder side by side, so that anything written
// outside the output folder shows up in the temporary root.
struct CYDecodeCase
{
    // Declared before in and out because members are initialised in declaration order and both
    // paths are built from root.
    CTempDir root;
    std::string in = root / "in";
    std::string out = root / "out";
    // Filled by Decode: report gathers the report text, and name is the output file name it
    // settled on.
    std::string report, name;

    CYDecodeCase()
    {
        std::filesystem::create_directories(in);
        std::filesystem::create_directories(out);
        // A None answer is kept for the rest of the process (see the last test), so each case
        // starts from a cleared answer.
        CUnixYDecode::ForgetRememberedAnswer();
    }
    bool DecodeFile(const std::string& content, CUnixYDecode::EExisting answer = CUnixYDecode::EExisting::No)
    {
        // Every single-article case uses the same file name, which is why the bad-header reports
        // begin with in + "/article". A second call on the same case overwrites that file.
        CTempDir::WriteFile(in + "/article", content);
        return CUnixYDecode(answer).Decode(report, out, in + "/article", name);
    }
    // The pattern is passed to Decode as it stands, so one call takes every article written into
    // the input folder, as the multi-part tests need.
    bool DecodeFolder() { return CUnixYDecode().Decode(report, out, in + "/*.*", name); }
    std::string Output(const std::string& file) { return CTempDir::ReadFile(out + "/" + file); }
};

std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    // Only the first occurrence is replaced. If it is missing, the test fails without stopping and
    // the text is returned as it was.
    size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// The "=yend" line of a fixture, for edits.
std::string EndLine(const std::string& text)
{
    // Expects the text to hold "=yend" with a CRLF after it. The result runs from "=yend" up to,
    // but not including, that CRLF.
    size_t at = text.find("=yend");
    return text.substr(at, text.find("\r\n", at) - at);
}

std::string TinyFile(const std::string& begin, const std::string& data, const std::string& end)
{
    // For example TinyFile("=ybegin ...", "=J", "=yend size=1") gives three lines, each ending in
    // CRLF.
    return begin + "\r\n" + data + "\r\n" + end + "\r\n";
}
} // namespace

TEST(UnixYDecode, GoodSingleFileGivesTwoLinesAndTheOriginalBytes)
{
    CYDecodeCase c;
    EXPECT_TRUE(c.DecodeFile(ReadFixture("single.yenc")));
    std::vector<std::string> lines = ReportLines(c.report);
    // Exactly two lines: one for the CRC check and one for the whole file.
    ASSERT_EQ(lines.size(), 2u) << c.report;
    EXPECT_THAT(lines[0], ::testing::MatchesRegex(
                              "photo\\.jpg: \\(1/1\\): CRC OK: \\(yend=[0-9a-f]{8} actual=[0-9a-f]{8}\\)"));
    // Offset 32 is just past "photo.jpg: (1/1): CRC OK: (yend=", and 48 is just past those eight
    // hex digits and " actual=", so the claimed CRC is compared with the computed one.
    EXPECT_EQ(lines[0].substr(32, 8), lines[0].substr(48, 8));
    // The regex only admits a percentage from 90.00 to 99.99 for this fixture.
    EXPECT_THAT(lines[1],
                ::testing::MatchesRegex("photo\\.jpg: \\(1/1\\): file OK: \\(9[0-9]\\.[0-9][0-9]%\\)"));
    EXPECT_EQ(c.name, "photo.jpg");
    EXPECT_EQ(c.Output("photo.jpg"), ReadFixture("single.bin"));
}

TEST(UnixYDecode, OneAlteredByteIsACrcMismatchAndTheOutputIsRemoved)
{
    CYDecodeCase c;
    std::string text = ReadFixture("single.yenc");
    // The data starts with the bytes 0, 1, 2 ..., so "ABCD" is among its first characters.
    size_t data = text.find("ABCD", text.find("=ybegin"));
    // Searching after "=ybegin" keeps header text out of the match. Changing one data character
    // changes one decoded byte, so the CRC no longer agrees.
    ASSERT_NE(data, std::string::npos);
    text[data] = 'Z';
    EXPECT_FALSE(c.DecodeFile(text));
    EXPECT_THAT(c.report, HasSubstr("photo.jpg: (1/1): CRC mismatch: (yend="));
    EXPECT_THAT(ReportLines(c.report).back(), "photo.jpg: (1/1): errors found, output file removed");
    // A failed check deletes what was written, leaving the output folder empty.
    EXPECT_TRUE(FolderEntries(c.out).empty());
}

TEST(UnixYDecode, AFileNamedFileOkThatFailsIsStillAFailure)
{
    CYDecodeCase c;
    // The new name puts the words "file OK" into every report line, so only the return value and
    // the "errors found" line show the failure.
    std::string text = Replace(ReadFixture("single.yenc"), "name=photo.jpg", "name=file OK.bin");
    size_t data = text.find("ABCD", text.find("=ybegin"));
    ASSERT_NE(data, std::string::npos);
    text[data] = 'Z';
    EXPECT_FALSE(c.DecodeFile(text));
    EXPECT_THAT(c.report, HasSubstr("file OK.bin: (1/1): errors found, output file removed"));
}

TEST(UnixYDecode, WithoutCrcTheFileIsStillOk)
{
    CYDecodeCase c;
    std::string text = ReadFixture("single.yenc");
    std::string end = EndLine(text);
    // Cuts the "=yend" line just before " crc32=", dropping the CRC and anything after it, so the
    // decoder has no CRC to compare.
    EXPECT_TRUE(c.DecodeFile(Replace(text, end, end.substr(0, end.find(" crc32=")))));
    std::vector<std::string> lines = ReportLines(c.report);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "photo.jpg: (1/1): no CRC for file");
    EXPECT_THAT(lines[1], StartsWith("photo.jpg: (1/1): file OK: ("));
}

TEST(UnixYDecode, NamesAreCutToOneSafeComponentInsideTheOutputFolder)
{
    // Each pair is the name as written in the header and the single file name expected. Quotes and
    // outer blanks go, directories are dropped, a backslash or a NUL becomes '_', and ".." becomes
    // "unnamed". The NUL case is built with an explicit length of 8 so the string keeps its
    // embedded zero.
    const std::pair<std::string, std::string> cases[] = {
        {"\"my photo.jpg\"", "my photo.jpg"},
        {"'quoted.bin'", "quoted.bin"},
        {"  padded.bin  ", "padded.bin"},
        {"dir/sub/file.bin", "file.bin"},
        {"../../x", "x"},
        {"/etc/passwd", "passwd"},
        {"a\\b", "a_b"},
        {"..", "unnamed"},
        {std::string("nul\0byte", 8), "nul_byte"},
    };
    for (const auto& [written, expected] : cases)
    {
        // A fresh case per name, so each decode starts from empty folders and a cleared answer.
        CYDecodeCase c;
        std::string text = Replace(ReadFixture("single.yenc"), "name=photo.jpg", "name=" + written);
        EXPECT_TRUE(c.DecodeFile(text)) << written << "\n" << c.report;
        EXPECT_EQ(c.name, expected);
        EXPECT_THAT(FolderEntries(c.out), ElementsAre(expected));
        // The temporary root must hold only its two folders, so nothing was written beside or
        // above the output folder.
        EXPECT_THAT(FolderEntries(c.root.Path()), ElementsAre("in", "out"));
    }
}

TEST(UnixYDecode, AVeryLongNameIsCapped)
{
    CYDecodeCase c;
    // A 10000-character name must still decode, into one file whose name is at most 200
    // characters.
    std::string text =
        Replace(ReadFixture("single.yenc"), "name=photo.jpg", "name=" + std::string(10000, 'n'));
    EXPECT_TRUE(c.DecodeFile(text)) << c.report;
    ASSERT_EQ(FolderEntries(c.out).size(), 1u);
    EXPECT_LE(FolderEntries(c.out)[0].size(), 200u);
    EXPECT_TRUE(IsSafeComponent(c.name));
}

TEST(UnixYDecode, EscapedJGivesByte224)
{
    CYDecodeCase c;
    // 'J' is 74. Taking away the escape offset 64 and the yEnc offset 42 gives -32, which wraps to
    // byte 224.
    EXPECT_TRUE(c.DecodeFile(TinyFile("=ybegin line=128 size=1 name=j.bin", "=J", "=yend size=1")));
    EXPECT_EQ(c.Output("j.bin"), std::string(1, static_cast<char>(224)));
    // 50.00% is consistent with one output byte for the two data characters "=J".
    EXPECT_THAT(ReportLines(c.report),
                ElementsAre("j.bin: (1/1): no CRC for file", "j.bin: (1/1): file OK: (50.00%)"));
}

TEST(UnixYDecode, ASecondYBeginIsReportedAsDuplicateAndIgnored)
{
    CYDecodeCase c;
    std::string text = ReadFixture("single.yenc");
    // Position just after the CRLF of the first header line, so the inserted header and part lines
    // come right after it.
    size_t lineEnd = text.find("\r\n", text.find("=ybegin")) + 2;
    text.insert(lineEnd, "=ybegin line=64 size=9 name=other.bin\r\n=ypart begin=1 end=5000\r\n");
    EXPECT_TRUE(c.DecodeFile(text)) << c.report;
    // The duplicate is reported with the article path and its line number. The first header's name
    // and size still govern the output.
    EXPECT_EQ(ReportLines(c.report)[0], c.in + "/article:7: duplicate `=ybegin' line ignored");
    EXPECT_EQ(c.Output("photo.jpg"), ReadFixture("single.bin"));
}

TEST(UnixYDecode, LargeFileAcrossReadBuffersDecodesExactly)
{
    CYDecodeCase c;
    // Copied from the fixture file directly; the output name large.bin comes from the article's
    // own header.
    std::filesystem::copy_file(FixturePath("large.yenc"), c.in + "/large");
    EXPECT_TRUE(CUnixYDecode().Decode(c.report, c.out, c.in + "/large", c.name)) << c.report;
    EXPECT_EQ(c.Output("large.bin"), ReadFixture("large.bin"));
}

TEST(UnixYDecode, BadHeadersAndDataGiveTheirReportLinesAndNoOutput)
{
    struct Case
    {
        const char* what;
        std::string content;
        std::string expected; // a report line, or "" for an empty report
    };
    // The real article path in the report is replaced by this marker before comparison, so the
    // expected lines need not know the temporary path.
    const std::string in = "<in>";
    // Without a line, name or size value, the decode is refused with a line saying the file will
    // not be processed. Without a name keyword or without "=yend", nothing is reported at all. A
    // size of 4294967296 is shown in full rather than cut to 32 bits. A size too large for 64 bits
    // is shown as the largest 64-bit value. In the last case "kk=" and "k=" end lines with an
    // escape, which is dropped, so three bytes are decoded against the claimed two.
    const Case cases[] = {
        {"no line value", TinyFile("=ybegin size=1 name=a.bin", "k", "=yend size=1"),
         in + ": line length not specified (file will not be processed)"},
        {"empty name", TinyFile("=ybegin line=128 size=1 name=  ", "k", "=yend size=1"),
         in + ": output filename not specified (file will not be processed)"},
        {"no size", TinyFile("=ybegin line=128 name=a.bin", "k", "=yend size=1"),
         in + ": file size not specified (file will not be processed)"},
        {"no name keyword", TinyFile("=ybegin line=128 size=1", "k", "=yend size=1"), ""},
        {"no =yend", "=ybegin line=128 size=1 name=a.bin\r\nk\r\n", ""},
        {"size of 4 GB", TinyFile("=ybegin line=128 size=4294967296 name=a.bin", "k", "=yend size=1"),
         "a.bin: (1/1): file size mismatch: (ybegin=4294967296 actual=1)"},
        {"absurd size", TinyFile("=ybegin line=128 size=99999999999999999999999 name=a.bin", "k", "=yend"),
         "a.bin: (1/1): file size mismatch: (ybegin=18446744073709551615 actual=1)"},
        {"wrong crc", TinyFile("=ybegin line=128 size=1 name=a.bin", "k", "=yend size=1 crc32=12345678"),
         "a.bin: (1/1): CRC mismatch: (yend=12345678 actual=d3d99e8b)"},
        {"escape at line end", TinyFile("=ybegin line=128 size=2 name=a.bin", "kk=\r\nk=", "=yend size=2"),
         "a.bin: (1/1): file size mismatch: (ybegin=2 actual=3)"},
    };
    for (const Case& test : cases)
    {
        CYDecodeCase c;
        EXPECT_FALSE(c.DecodeFile(test.content)) << test.what;
        std::string report = c.report;
        // "/article" is 8 characters, hence c.in.size() + 8; the loop replaces every occurrence.
        for (size_t at; (at = report.find(c.in + "/article")) != std::string::npos;)
            report.replace(at, c.in.size() + 8, in);
        if (test.expected.empty())
            EXPECT_EQ(report, "") << test.what;
        else
            EXPECT_THAT(ReportLines(report), ::testing::Contains(test.expected)) << test.what << "\n"
                                                                                 << report;
        // Whatever the failure, no output file may remain.
        EXPECT_TRUE(FolderEntries(c.out).empty()) << test.what;
    }
}

TEST(UnixYDecode, ALineLongerThan8192CharactersIsDecodedWhole)
{
    CYDecodeCase c;
    // 20000 'k' characters on one line, each decoding to 'A' (107 minus 42 is 65).
    EXPECT_TRUE(c.DecodeFile(
        TinyFile("=ybegin line=128 size=20000 name=long.bin", std::string(20000, 'k'), "=yend size=20000")))
        << c.report;
    EXPECT_EQ(c.Output("long.bin"), std::string(20000, 'A'));
}

TEST(UnixYDecode, MultiPartSeriesIsVerifiedJoinedAndChecked)
{
    CYDecodeCase c;
    // Articles a1 to a3 together form one three-part file.
    for (int i = 1; i <= 3; ++i)
        std::filesystem::copy_file(FixturePath("multi/article" + std::to_string(i) + ".txt"),
                                   c.in + "/a" + std::to_string(i));
    EXPECT_TRUE(c.DecodeFolder()) << c.report;
    std::vector<std::string> lines = ReportLines(c.report);
    // Nine lines: the total, three verifying lines, three per-part CRC lines, the whole-file CRC
    // and the final verdict.
    ASSERT_EQ(lines.size(), 9u) << c.report;
    EXPECT_EQ(lines[0], "series.bin: 3 parts total");
    EXPECT_EQ(lines[1], "series.bin: verifying part 1 of 3");
    EXPECT_EQ(lines[3], "series.bin: verifying part 3 of 3");
    EXPECT_THAT(lines[4], StartsWith("series.bin: (1/3): CRC OK: (yend="));
    EXPECT_THAT(lines[6], StartsWith("series.bin: (3/3): CRC OK: (yend="));
    EXPECT_THAT(lines[7], StartsWith("series.bin: CRC OK: (yend="));
    EXPECT_THAT(lines[8], StartsWith("series.bin: 3 parts OK, file OK: ("));
    EXPECT_EQ(c.name, "series.bin");
    EXPECT_EQ(c.Output("series.bin"), ReadFixture("multi.bin"));
}

TEST(UnixYDecode, AMissingPartWhoseSuccessorBeginsInItsPlace)
{
    CYDecodeCase c;
    std::filesystem::copy_file(FixturePath("multi/article1.txt"), c.in + "/a1");
    std::string third = ReadFixture("multi/article3.txt");
    // Part 2 is left out and part 3's begin offset is moved to 3001, which the report names as the
    // place where part 2 should begin.
    CTempDir::WriteFile(c.in + "/a3", Replace(third, "=ypart begin=6001", "=ypart begin=3001"));
    EXPECT_FALSE(c.DecodeFolder());
    EXPECT_THAT(ReportLines(c.report),
                ElementsAre("series.bin: 3 parts total", "series.bin: verifying part 1 of 3",
                            "series.bin: verifying part 2 of 3",
                            "series.bin: (2/3): file designated as part 3 really begins where part 2 should",
                            "series.bin: verifying part 3 of 3",
                            "series.bin: (3/3): incorrect beginning offset: (want: 5301 got: 3001)",
                            "series.bin: errors found, nothing done"));
    EXPECT_TRUE(FolderEntries(c.out).empty());
}

TEST(UnixYDecode, AMissingPartWithoutTotalIsEstimatedAndNothingIsWritten)
{
    CYDecodeCase c;
    // Parts 1 and 3 lose their total, and part 2 is absent.
    for (int i : {1, 3})
    {
        std::string text = ReadFixture("multi/article" + std::to_string(i) + ".txt");
        CTempDir::WriteFile(c.in + "/a" + std::to_string(i), Replace(text, " total=3", ""));
    }
    EXPECT_FALSE(c.DecodeFolder());
    // With no total given, the count is reported as estimated, and the missing part's label
    // carries no "/total".
    EXPECT_THAT(c.report, HasSubstr("series.bin: 3 parts total (estimated)\r\n"));
    EXPECT_THAT(c.report, HasSubstr("series.bin: (2): part missing\r\n"));
    EXPECT_TRUE(FolderEntries(c.out).empty());
}

TEST(UnixYDecode, AHostileTotalKeepsTheReportSmall)
{
    CYDecodeCase c;
    std::string text = ReadFixture("multi/article1.txt");
    // A total of four thousand million parts must not produce one report line per missing part.
    CTempDir::WriteFile(c.in + "/a1", Replace(text, " total=3", " total=4000000000"));
    EXPECT_FALSE(c.DecodeFolder());
    EXPECT_LT(c.report.size(), 200000u);
    // The missing parts from 3 up to the claimed total share one range line.
    EXPECT_THAT(c.report, HasSubstr("series.bin: parts missing: (3-4000000000)\r\n"));
}

// Claimed part numbers and totals far beyond the records that exist: the work and the
// report follow the records, a run of alike parts gets one line.
TEST(UnixYDecode, HostileNumbersAreBoundedByTheRecords)
{
    struct Case
    {
        const char* what;
        std::string content;
        std::vector<std::string> lines;
    };
    const std::string most = "18446744073709551615";
    // In the first case part 1 is 0 bytes long, so every later part should begin at offset 1,
    // where part 1 begins. Part 2 gets its own line and parts 3 to the largest total share one. In
    // the second case part 1 gets its own missing line and parts 2 to 39999999 share one. Part
    // 40000000 then fails for lacking its "=ypart" line. Only parts given their own line get a
    // verifying line.
    const std::vector<Case> cases = {
        {"a part that begins at 1 and is 0 bytes long, of the largest total",
         TinyFile("=ybegin part=1 total=" + most + " line=128 size=0 name=z.bin\r\n=ypart begin=1 end=1", "k",
                  "=yend size=0 part=1"),
         {"z.bin: " + most + " parts total", "z.bin: verifying part 1 of " + most,
          "z.bin: verifying part 2 of " + most,
          "z.bin: (2/" + most + "): file designated as part 1 really begins where part 2 should",
          "z.bin: file designated as part 1 really begins where each of these parts should: (3-" + most + ")",
          "z.bin: errors found, nothing done"}},
        {"the last of forty million parts alone",
         TinyFile("=ybegin part=40000000 total=40000000 line=128 size=1 name=f.bin", "k",
                  "=yend size=1 part=40000000"),
         {"f.bin: 40000000 parts total", "f.bin: verifying part 1 of 40000000",
          "f.bin: (1/40000000): part missing", "f.bin: parts missing: (2-39999999)",
          "f.bin: verifying part 40000000 of 40000000", "f.bin: (40000000/40000000): missing `=ypart' header",
          "f.bin: errors found, nothing done"}},
    };
    for (const Case& test : cases)
    {
        CYDecodeCase c;
        EXPECT_FALSE(c.DecodeFile(test.content)) << test.what;
        EXPECT_EQ(ReportLines(c.report), test.lines) << test.what;
        EXPECT_TRUE(FolderEntries(c.out).empty()) << test.what;
    }
}

TEST(UnixYDecode, TwoMissingPartsKeepTheirOwnLinesAndALongerRunSharesOne)
{
    CYDecodeCase c;
    // Each part is one byte long, with begin and end both equal to its part number.
    auto part = [](int n, int begin)
    {
        return TinyFile("=ybegin part=" + std::to_string(n) +
                            " total=9 line=128 size=9 name=s.bin\r\n=ypart begin=" + std::to_string(begin) +
                            " end=" + std::to_string(begin),
                        "k", "=yend size=1 part=" + std::to_string(n));
    };
    CTempDir::WriteFile(c.in + "/a1", part(1, 1));
    CTempDir::WriteFile(c.in + "/a4", part(4, 4));
    CTempDir::WriteFile(c.in + "/a9", part(9, 9));
    // The wanted begin grows by each part seen. After part 1 (byte 1) it is 2, so part 4's begin
    // of 4 is wrong, and after part 4's one byte it is 3, against part 9's 9. The two-part run 2-3
    // keeps a line per part, while the run 5-8 gives part 5 its own line and 6-8 a shared one.
    EXPECT_FALSE(c.DecodeFolder());
    EXPECT_THAT(
        ReportLines(c.report),
        ElementsAre(
            "s.bin: 9 parts total", "s.bin: verifying part 1 of 9", "s.bin: verifying part 2 of 9",
            "s.bin: (2/9): part missing", "s.bin: verifying part 3 of 9", "s.bin: (3/9): part missing",
            "s.bin: verifying part 4 of 9", "s.bin: (4/9): incorrect beginning offset: (want: 2 got: 4)",
            "s.bin: verifying part 5 of 9", "s.bin: (5/9): part missing", "s.bin: parts missing: (6-8)",
            "s.bin: verifying part 9 of 9", "s.bin: (9/9): incorrect beginning offset: (want: 3 got: 9)",
            "s.bin: errors found, nothing done"));
}

TEST(UnixYDecode, ExistingOutputFollowsTheStandingAnswer)
{
    using E = CUnixYDecode::EExisting;
    {
        CYDecodeCase c;
        CTempDir::WriteFile(c.out + "/photo.jpg", "keep");
        // With No, an existing file is left alone and the decode counts as failed.
        EXPECT_FALSE(c.DecodeFile(ReadFixture("single.yenc"), E::No));
        EXPECT_EQ(c.report, "photo.jpg: (1/1): not overwriting file\r\n");
        EXPECT_EQ(c.Output("photo.jpg"), "keep");
        // The same case and article again, now with Yes: the file is replaced by the decoded
        // bytes.
        EXPECT_TRUE(c.DecodeFile(ReadFixture("single.yenc"), E::Yes));
        EXPECT_EQ(c.Output("photo.jpg"), ReadFixture("single.bin"));
    }
    {
        CYDecodeCase c;
        // A folder in the output file's place is refused even with Yes.
        std::filesystem::create_directory(c.out + "/photo.jpg");
        EXPECT_FALSE(c.DecodeFile(ReadFixture("single.yenc"), E::Yes));
        EXPECT_EQ(c.report,
                  "photo.jpg: (1/1): file exists and is not a regular file, will not overwrite\r\n");
    }
    {
        CYDecodeCase c;
        CTempDir::WriteFile(c.out + "/photo.jpg", "keep");
        EXPECT_FALSE(c.DecodeFile(ReadFixture("single.yenc"), E::None));
        // None holds for the rest of the process, whatever a later caller answers.
        EXPECT_FALSE(c.DecodeFile(ReadFixture("single.yenc"), E::Yes));
        EXPECT_EQ(c.Output("photo.jpg"), "keep");
        // Clears the remembered None so later tests in the process start without it.
        CUnixYDecode::ForgetRememberedAnswer();
    }
}
