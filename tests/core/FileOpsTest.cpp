/*
 * Table tests for the path and text helpers: list splitting, the name and folder parts of a path,
 * making a name safe as one path component, the order of temp-folder variables, and the error
 * raised for a missing file.
 */
#include "core/FileOps.h"
#include "core/CCustomException.h"
#include "support/CTempDir.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(FileOps, SplitListDropsEmptyPieces)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"alt.a, alt.b;alt.c", {"alt.a", "alt.b", "alt.c"}},
        {"  ,;;", {}},
        {"", {}},
        {"one", {"one"}},
        {";a;", {"a"}},
    };
    // Any run of separators counts as one break, so "  ,;;" and "" give no pieces.
    for (const Case& c : cases)
        EXPECT_EQ(SplitList(c.text, " ,;"), c.pieces) << c.text;
}

TEST(FileOps, FileNameAndFolder)
{
    // Quotes around the name are dropped together with the folder part.
    EXPECT_EQ(FileNameOf("/a/b/\"c d.txt\""), "c d.txt");
    EXPECT_EQ(FileNameOf("plain"), "plain");
    EXPECT_EQ(FolderOf("/a/b/c"), "/a/b");
    // A path without a slash has an empty folder.
    EXPECT_EQ(FolderOf("plain"), "");
}

TEST(FileOps, SafeComponentTable)
{
    struct Case
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"picture.jpg", "picture.jpg"},
        {"../../x", "_.._x"},
        {"/etc/passwd", "_etc_passwd"},
        {"a\\b", "a_b"},
        {std::string("a\0b", 3), "a_b"},
        {"..", "unnamed"},
        {".", "unnamed"},
        {".hidden", "hidden"},
        {"", "unnamed"},
        {"comp.lang.c", "comp.lang.c"},
    };
    // Slashes, backslashes and NUL become '_' and leading dots are dropped afterwards: "../../x"
    // becomes ".._.._x" and then "_.._x". A name left empty, "." or ".." becomes "unnamed".
    for (const Case& c : cases)
        EXPECT_EQ(MakeSafeComponent(c.in), c.out) << c.in;
    std::string longName(10000, 'x');
    std::string safe = MakeSafeComponent(longName + ".jpg");
    // A 10004-character name is cut to 200 characters with its ".jpg" ending kept.
    EXPECT_EQ(safe.size(), 200u);
    EXPECT_EQ(safe.substr(safe.size() - 4), ".jpg");
    EXPECT_TRUE(IsSafeComponent("alt.binaries.pictures"));
    EXPECT_FALSE(IsSafeComponent("../x"));
    EXPECT_FALSE(IsSafeComponent(""));
}

TEST(FileOps, TempFolderOrder)
{
    CTempDir dir;
    const char* oldTemp = std::getenv("TEMP");
    const char* oldTmp = std::getenv("TMP");
    const char* oldTmpDir = std::getenv("TMPDIR");
    // setenv can invalidate the pointers getenv returned, so the old values are copied first.
    std::string savedTemp = oldTemp ? oldTemp : "", savedTmp = oldTmp ? oldTmp : "";
    const std::string savedTmpDir = oldTmpDir ? oldTmpDir : "";
    ::unsetenv("TEMP");
    ::setenv("TMPDIR", "/elsewhere", 1);
    ::setenv("TMP", dir.Path().c_str(), 1);
    // TEMP is unset, so TMP wins over TMPDIR; the order shown is TEMP, TMP, TMPDIR, then "/tmp".
    EXPECT_EQ(GetTempFolder(), dir.Path());
    ::setenv("TEMP", "/somewhere", 1);
    EXPECT_EQ(GetTempFolder(), "/somewhere");
    ::unsetenv("TEMP");
    ::unsetenv("TMP");
    EXPECT_EQ(GetTempFolder(), "/elsewhere");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(GetTempFolder(), "/tmp");
    // All three are unset by now, so only those that existed are restored and the others stay
    // unset.
    if (oldTmpDir)
        ::setenv("TMPDIR", savedTmpDir.c_str(), 1);
    if (oldTemp)
        ::setenv("TEMP", savedTemp.c_str(), 1);
    if (oldTmp)
        ::setenv("TMP", savedTmp.c_str(), 1);
}

TEST(FileOps, GetFileSizeOfMissingFileRaises)
{
    CTempDir dir;
    CTempDir::WriteFile(dir / "f", "12345");
    EXPECT_EQ(GetFileSize(dir / "f"), 5u);
    try
    {
        GetFileSize(dir / "missing");
        FAIL();
    }
    catch (const CCustomException& e)
    {
        // The message names the path that could not be opened.
        EXPECT_EQ(e.Message(), "Failed to open file " + (dir / "missing"));
    }
}
