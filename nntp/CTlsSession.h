#pragma once
#include "nntp/CTlsOptions.h"

#include <string>
#include <vector>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

// One TLS client session over a connected non-blocking socket. The certificate
// is checked after the handshake so that the reason of a refusal can be told;
// an unverified peer is never accepted.
class CTlsSession
{
public:
    enum EIo
    {
        Closed = 0,
        Failed = -1,
        WantRead = -2,
        WantWrite = -3,
    };

    CTlsSession() = default;
    ~CTlsSession();
    CTlsSession(const CTlsSession&) = delete;
    CTlsSession& operator=(const CTlsSession&) = delete;

    // False with a readable reason in error when the handshake or the check fails.
    bool Handshake(int fd, const CTlsOptions& options, const std::string& hostName, int timeoutMs,
                   std::string& error);
    // Bytes moved, or one of EIo.
    int Read(char* buffer, int length);
    int Write(const char* data, int length);
    bool HasPending() const;
    void Shutdown();

    // Lower-case hex without separators, or empty when the text is no SHA-256 fingerprint.
    static std::string NormaliseFingerprint(const std::string& text);
    // The value kept for a trusted certificate as a user gives it: a fingerprint in its
    // normal form, or the PEM text itself (given as text or read from the named file), so
    // that the catalogue does not depend on a file that may move. False with the reason
    // when it is neither a fingerprint nor PEM text with at least one certificate.
    static bool PrepareTrusted(const std::string& given, std::string& kept, std::string& error);

private:
    bool Configure(const CTlsOptions& options, const std::string& hostName, std::string& error);
    bool LoadTrusted(const std::string& trusted, std::string& error);
    // Adds each certificate of the PEM text as trust anchor and pin; false when none.
    bool LoadPem(const std::string& pem);
    bool CheckPeer(std::string& error) const;
    int MapResult(int result) const;

    SSL_CTX* m_ctx = nullptr;
    SSL* m_ssl = nullptr;
    std::vector<std::string> m_pinned; // fingerprints of trusted leaf certificates
};
