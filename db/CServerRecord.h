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
    // How the server is reached: its port, "none", "tls" (NNTPS) or "starttls",
    // and a certificate trusted for it (PEM file path or SHA-256 fingerprint).
    int port = 119;
    std::string tlsMode = "none";
    std::string trustedCertificate = "";
};
