#pragma once
#include <string>

// Where the test news server listens, read from the settings file that
// scripts/test-services.sh writes (variables of the same names override it).
struct CE2EServer
{
    std::string host = "127.0.0.1";
    int port = 119;
    int tlsPort = 563;
    std::string tlsCertificate;
    int authPort = 1119;
    std::string authUser;
    std::string authPassword;

    static const CE2EServer& Get();
    // CI=true: the run starts the server, so its absence is a fault.
    static bool RequiredByCi();

    // Whether a TCP connection to the port succeeds within a second.
    bool Reachable(int whichPort) const;
    // Empty when the port is reachable; otherwise why a test cannot run.
    std::string Unavailable(int whichPort) const;
};

// Skips the test when the server is not there, so that a developer without a
// news server still passes; under CI the server is part of the run, so a
// missing one fails instead of hiding every end-to-end test.
#define TW_REQUIRE_NEWS_SERVER(portValue)                                                                    \
    do                                                                                                       \
    {                                                                                                        \
        const std::string why_ = CE2EServer::Get().Unavailable(portValue);                                   \
        if (!why_.empty())                                                                                   \
        {                                                                                                    \
            if (CE2EServer::RequiredByCi())                                                                  \
                FAIL() << why_;                                                                              \
            GTEST_SKIP() << why_;                                                                            \
        }                                                                                                    \
    } while (0)
