#pragma once
#include "nntp/CTlsOptions.h"

#include <string>

// What a session needs from a server's catalogue record.
struct CHostRecord
{
    int serverId = 0;
    std::string host;
    std::string userId;
    std::string password;
    std::string rasEntry = "Default";
    std::string rasUserId;
    std::string rasPassword;
    int port = 119;
    CTlsOptions tls;
};
