/*
 * Finds where the test news server listens and whether it answers. Load starts from the default
 * member values and applies a key=value settings file, with environment variables overriding the
 * file. Get keeps the result in a function-local static, so the file is read once per process.
 * Reachable tries a non-blocking TCP connect limited to a one-second wait. Unavailable turns a
 * failed attempt into the message the skip-or-fail macro reports.
 */
#include "CE2EServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
const char* const kSettingsFile = "/var/lib/tarnwick-test/env";

// Each line is split at its first '=', so a value may itself contain '='. Lines without '=' are
// ignored, a missing file yields an empty map, and a repeated key keeps its last value.
std::map<std::string, std::string> ReadSettings()
{
    std::map<std::string, std::string> values;
    std::ifstream in(kSettingsFile);
    std::string line;
    while (std::getline(in, line))
    {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    // Every key read from the file is overridden by an environment variable of the same name, when
    // one is set.
    for (auto& [key, value] : values)
        if (const char* env = std::getenv(key.c_str()))
            value = env;
    // These keys are taken from the environment even when the file lacks them, so the settings
    // also work with no file at all.
    for (const char* key : {"TW_NNTP_HOST", "TW_NNTP_PORT", "TW_NNTPS_PORT", "TW_NNTPS_CERT",
                            "TW_NNTP_AUTH_PORT", "TW_NNTP_AUTH_USER", "TW_NNTP_AUTH_PASSWORD_FILE"})
        if (const char* env = std::getenv(key))
            values[key] = env;
    return values;
}

int ToPort(const std::string& text, int fallback)
{
    const int value = std::atoi(text.c_str());
    // Values outside 1..65535 keep the default, and so does non-numeric text, which atoi reads as
    // 0. For example, "70000" leaves port at 119.
    return value > 0 && value < 65536 ? value : fallback;
}

std::string FirstLineOf(const std::string& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

CE2EServer Load()
{
    CE2EServer server;
    // operator[] below inserts an empty entry for any absent key, so an unset key reads as "" and
    // the defaults stay.
    auto values = ReadSettings();
    if (!values["TW_NNTP_HOST"].empty())
        server.host = values["TW_NNTP_HOST"];
    server.port = ToPort(values["TW_NNTP_PORT"], server.port);
    server.tlsPort = ToPort(values["TW_NNTPS_PORT"], server.tlsPort);
    server.tlsCertificate = values["TW_NNTPS_CERT"];
    server.authPort = ToPort(values["TW_NNTP_AUTH_PORT"], server.authPort);
    server.authUser = values["TW_NNTP_AUTH_USER"];
    if (!values["TW_NNTP_AUTH_PASSWORD_FILE"].empty())
        server.authPassword = FirstLineOf(values["TW_NNTP_AUTH_PASSWORD_FILE"]);
    return server;
}
} // namespace

const CE2EServer& CE2EServer::Get()
{
    static const CE2EServer server = Load();
    return server;
}

bool CE2EServer::RequiredByCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

bool CE2EServer::Reachable(int whichPort) const
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(whichPort));
    // host must be a numeric IPv4 address; a host name fails inet_pton and counts as unreachable.
    bool ok = inet_pton(AF_INET, host.c_str(), &address.sin_addr) == 1;
    // A non-blocking connect can finish at once. Otherwise it fails with EINPROGRESS, and the
    // socket turns writable when the attempt ends. SO_ERROR then tells success from refusal, and
    // no answer within 1000 ms gives false.
    if (ok && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t length = sizeof error;
        ok = errno == EINPROGRESS && poll(&p, 1, 1000) == 1 &&
             getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
    close(fd);
    return ok;
}

std::string CE2EServer::Unavailable(int whichPort) const
{
    if (Reachable(whichPort))
        return {};
    return "No news server on " + host + ":" + std::to_string(whichPort) +
           "; start one with `sudo scripts/test-services.sh start` to run the end-to-end tests";
}
