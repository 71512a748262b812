#pragma once
#include <string>

// One row of the Host table: a news server and its logins.
struct CServerRecord
{
    std::string host;
    std::string userId;
    std::string password;
    std::string rasEntry;
    std::string rasUserId;
    std::string rasPassword;
};
