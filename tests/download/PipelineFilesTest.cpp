/*
 * Tests three file helpers of the article pipeline. ReadHeaderOf returns an article's header up to
 * the first line break of its empty line, and gives an empty string when there is none.
 * WriteWorkFile replaces a file whole and throws with the full path when it cannot create it.
 * ReduceToHeader cuts a part file down to a header and the ".\r\n" terminator.
 */
#include "download/PipelineFiles.h"
#include "core/CCustomException.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

TEST(PipelineFiles, HeaderIsFoundWhereverItsEmptyLineFalls)
{
    // The file is read a piece at a time: an empty line at, across or after a
    // piece's end must give the same header as reading the whole file.
    CTempDir dir;
    const std::string path = dir.Path() + "/1";
    struct SCase
    {
        size_t fill;
        std::string breaks;
    };
    const std::string start = "Subject: x\r\nX-Long: ";
    // The fill is sized so that start plus fill ends exactly at 16 KiB. With fill = piece - 2, the
    // first CR LF takes the last two bytes and the second lies in the next piece.
    const size_t piece = 16 * 1024 - start.size();
    const SCase cases[] = {{10, "\r\n\r\n"},        {piece - 3, "\r\n\r\n"}, {piece - 2, "\r\n\r\n"},
                           {piece - 1, "\r\n\r\n"}, {piece - 1, "\n\n"},     {piece, "\r\n\r\n"},
                           {40 * 1024, "\r\n\r\n"}, {300 * 1024, "\r\n\r\n"}};
    for (const SCase& entry : cases)
    {
        const std::string header = start + std::string(entry.fill, 'h');
        CTempDir::WriteFile(path, header + entry.breaks + "body\r\n");
        // A fill of 256 KiB or more gives no header, so 40 KiB is found and 300 KiB is not.
        // Otherwise half the breaks are kept: "\r\n\r\n" leaves "\r\n", "\n\n" leaves "\n".
        const std::string expected = entry.fill >= 256 * 1024
                                         ? std::string()
                                         : header + entry.breaks.substr(0, entry.breaks.size() / 2);
        EXPECT_EQ(ReadHeaderOf(path), expected) << entry.fill;
    }
    CTempDir::WriteFile(path, "no empty line\r\nat all\r\n");
    // A file without an empty line and a missing file both give an empty string rather than an
    // exception.
    EXPECT_EQ(ReadHeaderOf(path), "");
    EXPECT_EQ(ReadHeaderOf(dir.Path() + "/missing"), "");
}

TEST(PipelineFiles, WorkFileReplacesAnOlderOneAndReportsAFolderItCannotWrite)
{
    CTempDir dir;
    CTempDir::WriteFile(dir.Path() + "/body.txt", "an older and longer text");
    WriteWorkFile(dir.Path(), "body.txt", "new");
    // The longer old text leaves no tail behind the shorter new one.
    EXPECT_EQ(CTempDir::ReadFile(dir.Path() + "/body.txt"), "new");
    try
    {
        WriteWorkFile(dir.Path() + "/gone", "body.txt", "new");
        ADD_FAILURE() << "no error";
    }
    catch (const CCustomException& error)
    {
        EXPECT_EQ(error.Message(), "failed to create a file " + dir.Path() + "/gone/body.txt");
    }
}

TEST(PipelineFiles, JoinedPartIsReducedToItsOwnHeaderAndNoOtherNameChanges)
{
    CTempDir dir;
    const std::string part = dir.Path() + "/7";
    const std::string body = "=ybegin part=1 total=2 line=128 size=10 name=a.bin\r\ndata\r\n";
    struct SCase
    {
        std::string article;
        std::string reduced;
    };
    // The article's own header line is kept with its own line break, and the empty line and body
    // become "\r\n.\r\n". Without any empty line, the given header is used instead.
    const SCase cases[] = {{"Subject: own\r\n\r\n" + body, "Subject: own\r\n\r\n.\r\n"},
                           {"Subject: bare\n\n" + body, "Subject: bare\n\r\n.\r\n"},
                           {"no header at all", "Subject: last\r\n\r\n.\r\n"}};
    for (const SCase& entry : cases)
    {
        CTempDir::WriteFile(part, entry.article);
        ReduceToHeader(part, "Subject: last\r\n");
        EXPECT_EQ(CTempDir::ReadFile(part), entry.reduced) << entry.article;
    }
    // A second name of the file keeps what it had.
    CTempDir::WriteFile(part, "Subject: own\r\n\r\n" + body);
    // The second hard link keeping its body shows that reducing replaces what the name refers to
    // instead of rewriting the shared data.
    ASSERT_EQ(::link(part.c_str(), (dir.Path() + "/copy").c_str()), 0);
    ReduceToHeader(part, "Subject: last\r\n");
    EXPECT_EQ(CTempDir::ReadFile(part), "Subject: own\r\n\r\n.\r\n");
    EXPECT_EQ(CTempDir::ReadFile(dir.Path() + "/copy"), "Subject: own\r\n\r\n" + body);
}
