/*
 * Tests CRegFileEditor. DeleteKeyTree cuts a key's section and every section below it from the
 * settings text and returns how many sections went. SettingsPath picks the settings file from
 * environment variables. DeleteKeyTreeInFile applies the cut to a file on disk. CScopedEnv keeps
 * each variable change inside its scope, and CTempDir gives each file test its own folder.
 */
#include "CFakeInstall.h"
#include "CRegFileEditor.h"
#include "CScopedEnv.h"
#include "support/CTempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{
struct DeleteCase
{
    const char* name;
    const char* key;
    const char* before;
    const char* after;
    // The number of section headers DeleteKeyTree must report as removed.
    size_t dropped;
};

TEST(RegFileEditor, DropsTheKeyAndEverythingBelowItOnly)
{
    // Matching is by whole path component and ignores case and trailing backslashes: the
    // lower-case key of the fourth row removes an upper-case section. Line endings, blank lines
    // and indented headers are kept byte for byte, and a bracket inside a quoted value is not a
    // header.
    const DeleteCase cases[] = {
        {"product key among neighbours", CFakeInstall::SettingsKey, CFakeInstall::SettingsBefore,
         CFakeInstall::SettingsAfter, 3},
        {"two components: only the second goes", R"(Software\Tarnwick)",
         "H\n[Software]\n\"A\"=\"1\"\n[Software\\Tarnwick]\n\"B\"=\"2\"\n[Software\\Tarnwick\\X\\Y]\n"
         "[Software\\TarnwickOld]\n\"C\"=\"3\"\n",
         "H\n[Software]\n\"A\"=\"1\"\n[Software\\TarnwickOld]\n\"C\"=\"3\"\n", 2},
        {"line ends, blanks and a missing final line break stay", R"(A\B)",
         "H\r\n\r\n[A]\r\n\"x\"=\"1\"\r\n\r\n[A\\B]\r\n\"y\"=\"2\"\r\n\r\n  [A\\C]  \r\n\"z\"=\"3\"",
         "H\r\n\r\n[A]\r\n\"x\"=\"1\"\r\n\r\n  [A\\C]  \r\n\"z\"=\"3\"", 1},
        {"key and section with trailing backslashes", R"(a\b\)", "[A\\B\\]\n\"x\"=\"1\"\n[A\\Bc]\n",
         "[A\\Bc]\n", 1},
        {"section at the very end", R"(A\B)", "[A]\n[A\\B]\n\"v\"=\"1\"\n", "[A]\n", 1},
        {"absent key leaves the text alone", R"(A\Z)", "[A]\n[A\\B]\n", "[A]\n[A\\B]\n", 0},
        {"a quoted value that looks like a section is no section", R"(A\B)", "[A\\B]\n\"v\"=\"[A]\"\n[A]\n",
         "[A]\n", 1},
    };
    for (const DeleteCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string text = c.before;
        EXPECT_EQ(CRegFileEditor::DeleteKeyTree(text, c.key), c.dropped);
        EXPECT_EQ(text, c.after);
    }
}

TEST(RegFileEditor, FindsTheFileWhereTheStoreKeepsIt)
{
    // TARNWICK_CONFIG_DIR wins over XDG_CONFIG_HOME. Set but empty, it counts as unset, so the XDG
    // base with the store's subfolder is used. With neither set, HOME/.config is the base.
    CScopedEnv home("HOME", "/home/u");
    {
        CScopedEnv config("TARNWICK_CONFIG_DIR", "/c");
        CScopedEnv xdg("XDG_CONFIG_HOME", "/x");
        EXPECT_EQ(CRegFileEditor::SettingsPath(), "/c/settings.reg");
    }
    CScopedEnv config("TARNWICK_CONFIG_DIR", "");
    {
        CScopedEnv xdg("XDG_CONFIG_HOME", "/x");
        EXPECT_EQ(CRegFileEditor::SettingsPath(), "/x/Kelvane/settings.reg");
    }
    CScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(CRegFileEditor::SettingsPath(), "/home/u/.config/Kelvane/settings.reg");
}

TEST(RegFileEditor, RewritesTheFileAtomicallyKeepingItsMode)
{
    CTempDir dir;
    const std::string path = dir / "settings.reg";
    CTempDir::WriteFile(path, CFakeInstall::SettingsBefore);
    ::chmod(path.c_str(), 0640);
    struct stat before;
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    // An absent key must leave the file alone; the unchanged inode shows it was not rewritten.
    EXPECT_FALSE(CRegFileEditor::DeleteKeyTreeInFile(path, R"(Software\Absent)"));
    struct stat untouched;
    ASSERT_EQ(::stat(path.c_str(), &untouched), 0);
    EXPECT_EQ(untouched.st_ino, before.st_ino);

    EXPECT_TRUE(CRegFileEditor::DeleteKeyTreeInFile(path, CFakeInstall::SettingsKey));
    EXPECT_EQ(CTempDir::ReadFile(path), CFakeInstall::SettingsAfter);
    struct stat after;
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A new inode shows the file was replaced by another file, and its permission bits carried
    // over.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    // Only the file and the store's lock file remain: no temporary file is left behind.
    size_t entries = 0;
    // Any other entry adds 100, so the sum is exactly 2 only when just those two names exist.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        entries += entry.path().filename() == "settings.reg" || entry.path().filename() == "settings.reg.lock"
                       ? 1
                       : 100;
    EXPECT_EQ(entries, 2u);
}

TEST(RegFileEditor, MissingFileIsNotCreated)
{
    CTempDir dir;
    // Neither a missing file nor an empty path counts as an edit, and the missing file is not
    // created.
    EXPECT_FALSE(CRegFileEditor::DeleteKeyTreeInFile(dir / "settings.reg", CFakeInstall::SettingsKey));
    EXPECT_FALSE(CFakeInstall::Exists(dir / "settings.reg"));
    EXPECT_FALSE(CRegFileEditor::DeleteKeyTreeInFile("", CFakeInstall::SettingsKey));
}
} // namespace
