// tarnwick-cli against the real news server's login port: without a login the
// newsgroup list and the autoscan fail with exit status 1 and say why; with the
// login they work.
#include "CE2EServer.h"
#include "support/CCliRun.h"
#include "support/CTempDir.h"

#include "core/NetworkState.h"

#include <gtest/gtest.h>

namespace
{
bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

TEST(CliLoginE2E, TheLoginPortWithoutALoginFailsAndSaysWhy)
{
    const CE2EServer& server = CE2EServer::Get();
    // If the login port does not answer, the test skips, or fails under CI, before any command
    // runs.
    TW_REQUIRE_NEWS_SERVER(server.authPort);
    if (IsInternetOffline())
        GTEST_SKIP() << "the autoscan refuses to start off-line";
    CTempDir root;
    const std::string host = server.host;
    // Every CCliRun shares root.Path(), so this setup persists for the later commands. ASSERT
    // stops the test at the first setup step that fails.
    for (const std::string& command :
         {"server add " + host + " --port " + std::to_string(server.authPort),
          "category add " + host + " Login --autoscan on", "groups add " + host + " local.test",
          "subscribe " + host + " Login local.test"})
        ASSERT_EQ(CCliRun(root.Path(), command).status, 0) << command;

    // No user name is configured yet, so the server answers 480 and the command exits with 1.
    const CCliRun list(root.Path(), "groups download " + host);
    EXPECT_EQ(list.status, 1) << list.out << list.err;
    EXPECT_TRUE(Contains(list.err, "groups download " + host + ": ")) << list.err;
    EXPECT_TRUE(Contains(list.err, "the server wants a user name and password: 480")) << list.err;

    const CCliRun scan(root.Path(), "autoscan");
    EXPECT_EQ(scan.status, 1) << scan.out << scan.err;
    EXPECT_TRUE(Contains(scan.err, host + " local.test: The request was denied by the server. (the server "
                                          "wants a user name and password: 480"))
        << scan.err;
    // The summary on the last line counts the single subscribed group as failed.
    EXPECT_TRUE(Contains(scan.LastLine(), ", 1 newsgroup failed")) << scan.out;

    // A wrong password is named as such.
    ASSERT_EQ(CCliRun(root.Path(),
                      "server update " + host + " --user " + server.authUser + " --password not-the-password")
                  .status,
              0);
    const CCliRun wrong(root.Path(), "groups download " + host);
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(Contains(wrong.err, "The AUTHINFO PASS command failed. (the server refused the user name or "
                                    "password: "))
        << wrong.err;
    // The rejected password must not be echoed on either stream.
    EXPECT_FALSE(Contains(wrong.err + wrong.out, "not-the-password"));

    // With no password file in the settings, the successful login cannot be checked, so the test
    // ends after the failure cases.
    if (server.authPassword.empty())
        return;
    // Only the password is updated here; the user name set by the earlier update is expected to
    // remain.
    ASSERT_EQ(
        CCliRun(root.Path(), "server update " + host + " --password '" + server.authPassword + "'").status,
        0);
    const CCliRun login(root.Path(), "groups download " + host);
    EXPECT_EQ(login.status, 0) << login.out << login.err;
    const CCliRun again(root.Path(), "autoscan");
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    // With a working login, the autoscan's last line starts with the summary instead of reporting
    // failures.
    EXPECT_EQ(again.LastLine().rfind("Summary: ", 0), 0u) << again.out;
}
