#pragma once
#include "nntp/CMyNNTP.h"

#include <functional>
#include <string>

// The server dialog's connection test: three attempts, and a verdict.
class CConnectionTest
{
public:
    enum class EVerdict
    {
        Success,
        AuthenticationFailed,
        ConnectionFailed,
    };

    // Shows "Testing connection to %s... %i of 3" through status before each attempt.
    static EVerdict Run(CMyNNTP& session, const std::string& host,
                        const std::function<void(const std::string&)>& status);
    // "Connection to server is successful." and the two failure texts (without the question).
    static std::string VerdictText(EVerdict verdict);
};
