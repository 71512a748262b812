// TLS verification against a real TLS peer: the openssl command's test server
// with a self-signed certificate made for the test.
#include "support/CTempDir.h"

#include "nntp/CSocketClient.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The spawned openssl server inherits this process's environment through environ.
extern char** environ;

namespace
{
// Binds a loopback socket to port 0 so the kernel picks an unused port. It reads that port back
// with getsockname and closes the socket, leaving the number for the server to take. The result is
// in host byte order.
int FreePort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Runs the command through the shell and returns all it printed on standard output. The exit
// status is dropped and a pipe that cannot open gives an empty string, so callers judge success by
// the output.
std::string Shell(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    ::pclose(pipe);
    return output;
}

class TlsHandshakeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cert = dir / "cert.pem";
        key = dir / "key.pem";
        // Makes a self-signed P-256 certificate with an unencrypted key (-nodes). openssl's errors
        // go to /dev/null, so the assertion below is the only check that this worked.
        Shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
            "/CN=news.example.test -keyout " +
            key + " -out " + cert + " 2>/dev/null");
        ASSERT_FALSE(CTempDir::ReadFile(cert).empty()) << "openssl could not make a certificate";
        std::string text = Shell("openssl x509 -in " + cert + " -noout -fingerprint -sha256");
        // openssl prints the fingerprint as colon-separated hex after an '='. Everything after the
        // first '=' is kept; with no '=', npos + 1 wraps to 0 and the whole output is kept.
        fingerprint = text.substr(text.find('=') + 1);
        while (!fingerprint.empty() && (fingerprint.back() == '\n' || fingerprint.back() == '\r'))
            fingerprint.pop_back();
        // A fatal ASSERT or FAIL inside StartServer returns only from StartServer, so it runs last
        // and nothing in SetUp depends on it having succeeded.
        StartServer();
    }
    void TearDown() override
    {
        // server is positive only after a successful spawn. waitpid reaps the terminated child so
        // none is left behind the test.
        if (server > 0)
        {
            ::kill(server, SIGTERM);
            ::waitpid(server, nullptr, 0);
        }
        if (input >= 0)
            ::close(input);
    }
    void StartServer()
    {
        port = FreePort();
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child reads its standard input from the pipe's read end and closes its copy of the
        // write end; its outputs go to /dev/null.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
        posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string portText = std::to_string(port);
        const char* argv[] = {"openssl", "s_server",   "-quiet", "-accept",   portText.c_str(),
                              "-cert",   cert.c_str(), "-key",   key.c_str(), nullptr};
        ASSERT_EQ(::posix_spawnp(&server, "openssl", &actions, nullptr, const_cast<char**>(argv), environ),
                  0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[0]);
        input = pipeFds[1];
        // Wait until it listens.
        for (int i = 0; i < 100; ++i)
        {
            CSocketClient probe;
            if (probe.Connect("127.0.0.1", port, 1) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FAIL() << "the TLS test server did not start";
    }
    // Opens a fresh connection on each call and runs an implicit TLS handshake with
    // trustedCertificate set to the value under test. error always gets the TLS error text;
    // success must leave a TLS socket and failure a closed one.
    bool Handshake(const std::string& trusted, std::string& error)
    {
        CSocketClient client;
        EXPECT_EQ(client.Connect("127.0.0.1", port, 5), 0);
        CTlsOptions options;
        options.mode = ETlsMode::Implicit;
        options.trustedCertificate = trusted;
        bool ok = client.StartTls(options, "127.0.0.1", 5);
        error = client.TlsError();
        if (ok)
            EXPECT_TRUE(client.IsTls());
        else
            EXPECT_FALSE(client.IsOpen());
        return ok;
    }

    CTempDir dir;
    std::string cert, key, fingerprint;
    pid_t server = -1;
    int input = -1;
    int port = 0;
};
} // namespace

TEST_F(TlsHandshakeTest, SelfSignedServerIsTrustedOnlyWhenTheUserSaidSo)
{
    std::string error;
    EXPECT_FALSE(Handshake("", error));
    EXPECT_NE(error.find("certificate not trusted"), std::string::npos) << error;

    // The certificate file's path, its bare fingerprint and that fingerprint with a sha256: prefix
    // are each accepted.
    EXPECT_TRUE(Handshake(cert, error)) << error;
    EXPECT_TRUE(Handshake(fingerprint, error)) << error;
    EXPECT_TRUE(Handshake("sha256:" + fingerprint, error)) << error;

    // 64 zeros have the form of a fingerprint but not this certificate's value. A path to no file
    // is neither PEM nor fingerprint, and the error says so.
    EXPECT_FALSE(Handshake(std::string(64, '0'), error));
    EXPECT_FALSE(Handshake(dir / "missing.pem", error));
    EXPECT_NE(error.find("neither a readable PEM file"), std::string::npos) << error;
}
