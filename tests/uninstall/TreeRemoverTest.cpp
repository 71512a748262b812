/*
 * Tests CTreeRemover. IsRefused decides which install folders may not be removed, given the user's
 * home folders. RemoveTree and RemoveFile delete paths without following symbolic links. Each test
 * builds its tree in a CTempDir with real links and permissions.
 */
#include "CFakeInstall.h"
#include "CTreeRemover.h"
#include "support/CTempDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
TEST(TreeRemover, RefusesFoldersThatWouldWipeTheUsersFiles)
{
    CTempDir dir;
    const std::string home = dir / "home/user";
    CTempDir::WriteFile(home + "/file", "x");
    ::symlink(home.c_str(), (dir / "homelink").c_str());
    ::mkdir((dir / "opt").c_str(), 0755);
    ::symlink((dir / "home").c_str(), (dir / "opt/up").c_str());
    // Refused are empty, relative and root paths, and any folder that, after dots and links in its
    // parent path are resolved, is a home folder or above one. Folders below a home folder or
    // elsewhere are allowed.
    const std::vector<std::string> homes = {home};

    struct
    {
        std::string folder;
        bool refused;
    } cases[] = {
        {"", true},
        {"relative/Tarnwick", true},
        {"/", true},
        {"//", true},
        {"/..", true},
        {home, true},
        {home + "/", true},
        {home + "/.", true},
        {dir / "home", true},
        {dir.Path(), true},
        {home + "/../user", true},
        {home + "/sub/../..", true},
        // Through a link in the parent path the folder is the home folder itself.
        {dir / "opt/up/user", true},
        {home + "/Tarnwick", false},
        {dir / "opt/Tarnwick", false},
        // A link named as the install folder is removed as a link, so it is harmless.
        {dir / "homelink", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        EXPECT_EQ(CTreeRemover::IsRefused(c.folder, homes), c.refused);
    }
    // Root is refused even when no home folders are given.
    EXPECT_TRUE(CTreeRemover::IsRefused("/", {}));
    EXPECT_FALSE(CTreeRemover::IsRefused(dir / "opt/x", {}));
}

TEST(TreeRemover, RemovesLinksButNeverWhatTheyPointAt)
{
    CTempDir dir;
    const std::string folder = dir / "install";
    CTempDir::WriteFile(dir / "outside/keep.txt", "keep");
    CTempDir::WriteFile(dir / "outside/sub/keep2.txt", "keep");
    CTempDir::WriteFile(folder + "/program", "x");
    ::mkdir((folder + "/data").c_str(), 0755);
    ::symlink((dir / "outside").c_str(), (folder + "/folderlink").c_str());
    ::symlink((dir / "outside/keep.txt").c_str(), (folder + "/data/filelink").c_str());
    ::symlink((dir / "nowhere").c_str(), (folder + "/dangling").c_str());

    // Links inside the tree, whether to folders, to files or to nothing, are removed themselves.
    // Their targets outside must keep their contents.
    CTreeRemover::RemoveTree(folder);

    EXPECT_FALSE(CFakeInstall::Exists(folder));
    EXPECT_EQ(CTempDir::ReadFile(dir / "outside/keep.txt"), "keep");
    EXPECT_EQ(CTempDir::ReadFile(dir / "outside/sub/keep2.txt"), "keep");
}

TEST(TreeRemover, AnInstallFolderThatIsALinkGoesAsALink)
{
    CTempDir dir;
    CTempDir::WriteFile(dir / "real/keep.txt", "keep");
    ::symlink((dir / "real").c_str(), (dir / "install").c_str());

    CTreeRemover::RemoveTree(dir / "install");
    // The second call, with a trailing slash, must not reach into the real folder.
    CTreeRemover::RemoveTree(dir / "install/");

    EXPECT_FALSE(CFakeInstall::Exists(dir / "install"));
    EXPECT_EQ(CTempDir::ReadFile(dir / "real/keep.txt"), "keep");
}

TEST(TreeRemover, LeavesWhatCannotBeDeletedAndTheFoldersHoldingIt)
{
    // Permission bits do not stop the superuser, so the locked folder would be emptied anyway.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    CTempDir dir;
    const std::string folder = dir / "install";
    CTempDir::WriteFile(folder + "/a.txt", "x");
    CTempDir::WriteFile(folder + "/locked/stuck.txt", "x");
    CTempDir::WriteFile(folder + "/free/b.txt", "x");
    ::chmod((folder + "/locked").c_str(), 0555);

    CTreeRemover::RemoveTree(folder);
    ::chmod((folder + "/locked").c_str(), 0755);

    EXPECT_TRUE(CFakeInstall::Exists(folder + "/locked/stuck.txt"));
    EXPECT_FALSE(CFakeInstall::Exists(folder + "/a.txt"));
    EXPECT_FALSE(CFakeInstall::Exists(folder + "/free"));
}

TEST(TreeRemover, RemoveFileLeavesFoldersAndMissingPathsAlone)
{
    CTempDir dir;
    CTempDir::WriteFile(dir / "X.desktop/inner", "x");
    CTempDir::WriteFile(dir / "target", "keep");
    ::symlink((dir / "target").c_str(), (dir / "link.desktop").c_str());

    // RemoveFile removes a file or a link, never a folder, even one with a .desktop name. A
    // missing path is simply passed over.
    CTreeRemover::RemoveFile(dir / "X.desktop");
    CTreeRemover::RemoveFile(dir / "missing.desktop");
    CTreeRemover::RemoveFile(dir / "link.desktop");

    EXPECT_TRUE(CFakeInstall::Exists(dir / "X.desktop/inner"));
    EXPECT_FALSE(CFakeInstall::Exists(dir / "link.desktop"));
    EXPECT_EQ(CTempDir::ReadFile(dir / "target"), "keep");
}
} // namespace
