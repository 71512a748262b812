/*
 * Tests of folder creation, folder and file listing, recursive deletion and shell-open failure
 * texts, each run in its own temporary folder.
 */
#include "core/CAfxFileUtil.h"
#include "core/CAfxShellExecute.h"
#include "core/CCustomException.h"
#include "core/CDirectoryInfo.h"
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
std::vector<std::string> Names(const std::vector<std::shared_ptr<CDirectoryInfo>>& folders)
{
    std::vector<std::string> names;
    for (const auto& folder : folders)
        names.push_back(folder->Name());
    // Sorted so the checks do not depend on the order in which folders are listed.
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

TEST(FileUtil, CreateFolderPathMakesOnlyWhatIsMissing)
{
    CTempDir dir;
    CAfxFileUtil util;
    fs::create_directories(dir / "a/b");
    CTempDir::WriteFile(dir / "a/b/keep", "x");
    // Only c and d are missing; the existing b and its file are left in place.
    util.CreateFolderPath(dir / "a/b/c/d");
    EXPECT_TRUE(util.FolderExists(dir / "a/b/c/d"));
    EXPECT_TRUE(fs::exists(dir / "a/b/keep"));
    // A path naming a file is not a folder.
    EXPECT_FALSE(util.FolderExists(dir / "a/b/keep"));
    EXPECT_FALSE(util.FolderExists(dir / "nothing"));
}

TEST(DirectoryInfo, ListsFoldersFlatAndFiles)
{
    CTempDir dir;
    fs::create_directories(dir / "host/alt.a/Detach");
    fs::create_directories(dir / "host/alt.b");
    CTempDir::WriteFile(dir / "host/alt.a/1", "12345");
    CTempDir::WriteFile(dir / "host/alt.a/2.mht", "x");
    CDirectoryInfo info(dir / "host");
    EXPECT_EQ(info.Name(), "host");
    // Not recursive, so only the two group folders directly under host are listed.
    EXPECT_EQ(Names(info.ListFolders("*.*", false)), (std::vector<std::string>{"alt.a", "alt.b"}));
    // A recursive listing returns one flat list, with the nested Detach folder beside the groups.
    EXPECT_EQ(Names(info.ListFolders("*", true)), (std::vector<std::string>{"Detach", "alt.a", "alt.b"}));
    CDirectoryInfo group(dir / "host/alt.a");
    // "*.*" also matches "1", which has no dot, so both files are counted.
    EXPECT_EQ(group.ListFiles("*.*").size(), 2u);
    ASSERT_EQ(group.ListFiles("*.mht").size(), 1u);
    // Files() holds the result of the last ListFiles call.
    EXPECT_EQ(group.Files()[0].name, "2.mht");
    // The size field is the byte count: 5 for "12345".
    EXPECT_EQ(group.ListFiles("1")[0].size, 5u);
}

TEST(DirectoryInfo, DeleteContentsNeverFollowsLinks)
{
    CTempDir dir;
    fs::create_directories(dir / "outside");
    CTempDir::WriteFile(dir / "outside/precious", "keep me");
    fs::create_directories(dir / "group/sub");
    CTempDir::WriteFile(dir / "group/sub/f", "x");
    CTempDir::WriteFile(dir / "group/g", "x");
    // Links to a folder and to a file outside the group; deletion must remove the links, not what
    // they point at.
    fs::create_directory_symlink(dir / "outside", dir / "group/link-to-folder");
    fs::create_symlink(dir / "outside/precious", dir / "group/link-to-file");

    CDirectoryInfo info(dir / "group");
    info.SetRecursive(true);
    info.DeleteContents(dir / "group", true, true);
    // The group folder itself goes along with its contents, links included.
    EXPECT_FALSE(fs::exists(dir / "group"));
    EXPECT_EQ(CTempDir::ReadFile(dir / "outside/precious"), "keep me");
}

TEST(FileOps, DeleteFilesInFolderKeepsAFolderThatStillHoldsAFolder)
{
    CRecordingPrompt prompt;
    CTempDir dir;
    fs::create_directories(dir / "post/inner");
    CTempDir::WriteFile(dir / "post/a", "x");
    // The file is removed, but "inner" keeps the folder, so removing the folder fails and one
    // warning names it.
    DeleteFilesInFolder(dir / "post", true, &prompt);
    EXPECT_FALSE(fs::exists(dir / "post/a"));
    EXPECT_TRUE(fs::exists(dir / "post/inner"));
    ASSERT_EQ(prompt.Warnings().size(), 1u);
    EXPECT_EQ(prompt.Warnings()[0], "failed to remove directory " + (dir / "post"));
    // With no prompt the same failure adds no warning.
    DeleteFilesInFolder(dir / "post", true, nullptr);
    EXPECT_EQ(prompt.Warnings().size(), 1u);
}

TEST(ShellExecute, FailureTexts)
{
    CTempDir dir;
    try
    {
        CAfxShellExecute().Open(dir / "missing.jpg");
        FAIL();
    }
    catch (const CCustomException& e)
    {
        // A missing file raises an exception carrying the not-found text.
        EXPECT_EQ(e.Message(), "The specified file was not found.");
    }
    EXPECT_EQ(CAfxShellExecute::ResultText(3), "The specified path was not found.");
    // A code with no text gives an empty string.
    EXPECT_EQ(CAfxShellExecute::ResultText(17), "");
}
