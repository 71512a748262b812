#pragma once
#include <string>

// How a server is reached: plain NNTP, TLS from the first byte (NNTPS), or plain
// NNTP upgraded with STARTTLS before anything else is said.
enum class ETlsMode
{
    None = 0,
    Implicit = 1,
    StartTls = 2,
};

// Per-server TLS choices. The peer is verified against the system's trusted roots
// and the host name; a self-signed server is trusted only through
// trustedCertificate: a PEM file (its certificates become trust anchors and
// their fingerprints are pinned) or a SHA-256 fingerprint in hex (colons and a
// "sha256:" prefix allowed).
struct CTlsOptions
{
    ETlsMode mode = ETlsMode::None;
    std::string trustedCertificate;
};

// The stored form of a mode ("none", "tls", "starttls") and back; unknown text gives false.
const char* TlsModeName(ETlsMode mode);
bool ParseTlsMode(const std::string& text, ETlsMode& mode);
