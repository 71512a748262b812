// Where passwords are kept: with a secret store on the session bus (a private bus
// and an unlocked GNOME Keyring made for the test) no file of the data root or the
// settings holds the password, a catalogue that held it in the clear gives it up on
// first use, and the engine still logs in to the news server's login port. Without
// a store the catalogue keeps it, readable by the user alone.
#include "CE2EServer.h"
#include "CShellRun.h"
#include "support/CTempDir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace
{
// Every regular file under the folders whose bytes contain the text.
std::vector<std::string> FilesHolding(const std::vector<std::string>& folders, const std::string& text)
{
    std::vector<std::string> holding;
    for (const std::string& folder : folders)
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file() &&
                CTempDir::ReadFile(entry.path().string()).find(text) != std::string::npos)
                holding.push_back(entry.path().string());
    return holding;
}

std::string Shell(const std::string& text)
{
    return "'" + text + "'";
}
} // namespace

TEST(SecretStoreE2E, PasswordsLeaveTheDataRootAndTheEngineStillLogsIn)
{
    const CE2EServer& server = CE2EServer::Get();
    TW_REQUIRE_NEWS_SERVER(server.authPort);
    ASSERT_FALSE(server.authPassword.empty()) << "no login in the test server's settings";
    if (CShellRun("command -v dbus-run-session && command -v gnome-keyring-daemon").status != 0)
        GTEST_SKIP() << "no secret store to test with: dbus-run-session or gnome-keyring-daemon is missing";

    CTempDir dir;
    std::ofstream(dir / "password") << server.authPassword << "\n";
    const std::string hostArgs = server.host + " --port " + std::to_string(server.authPort) + " --user " +
                                 server.authUser + " --password-stdin < " + Shell(dir / "password");
    // The whole session runs on a private bus with a keyring unlocked by a test password.
    std::ofstream(dir / "session.sh")
        << "unset TARNWICK_SECRET_STORE\n"
        << "export HOME=" << Shell(dir / "home") << " XDG_RUNTIME_DIR=" << Shell(dir / "run") << "\n"
        << "mkdir -p \"$HOME\" \"$XDG_RUNTIME_DIR\" && chmod 700 \"$XDG_RUNTIME_DIR\"\n"
        << "printf test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 "
           "|| { echo NO-KEYRING; exit 0; }\n"
        << "cli() { root=$1; shift; TARNWICK_CONFIG_DIR=\"$root/config\" " << Shell(TW_CLI_PATH)
        << " -C \"$root/data\" \"$@\"; }\n"
        << "mkdir -p " << Shell(dir / "fresh/data") << " " << Shell(dir / "old/data")
        << "\n"
        // A new server: the password goes to the store at once.
        << "cli " << Shell(dir / "fresh") << " server add " << hostArgs << " 2>&1; echo \"fresh-add=$?\"\n"
        << "cli " << Shell(dir / "fresh") << " groups download " << server.host
        << " >/dev/null 2>&1; echo \"fresh-groups=$?\"\n"
        // A catalogue written without a store holds the password until its first use with one.
        << "TARNWICK_SECRET_STORE=off cli " << Shell(dir / "old") << " server add " << hostArgs
        << " >/dev/null 2>&1; echo \"old-add=$?\"\n"
        << "grep -rlq --binary-files=text -F -f " << Shell(dir / "password") << " " << Shell(dir / "old/data")
        << " && echo old-clear\n"
        << "cli " << Shell(dir / "old") << " groups download " << server.host
        << " >/dev/null 2>&1; echo \"old-groups=$?\"\n";
    const CShellRun session =
        CShellRun("timeout 120 dbus-run-session -- sh " + Shell(dir / "session.sh") + " 2>&1");
    if (session.out.find("NO-KEYRING") != std::string::npos)
        GTEST_SKIP() << "the keyring does not start here:\n" << session.out;
    ASSERT_EQ(session.status, 0) << session.out;
    EXPECT_NE(session.out.find("fresh-add=0"), std::string::npos) << session.out;
    EXPECT_EQ(session.out.find("No secret store"), std::string::npos) << session.out;
    EXPECT_NE(session.out.find("fresh-groups=0"), std::string::npos) << session.out;
    EXPECT_NE(session.out.find("old-add=0"), std::string::npos) << session.out;
    EXPECT_NE(session.out.find("old-clear"), std::string::npos) << "the catalogue without a store keeps it";
    EXPECT_NE(session.out.find("old-groups=0"), std::string::npos) << session.out;
    EXPECT_EQ(FilesHolding({dir / "fresh", dir / "old"}, server.authPassword), std::vector<std::string>{});
}
