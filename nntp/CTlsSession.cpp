/*
 * Wraps an OpenSSL client connection over a nonblocking socket. Configure builds the context, then
 * Handshake drives SSL_connect with a deadline and finally runs CheckPeer. CheckPeer accepts the
 * peer when normal chain and name verification passes, or when its SHA-256 fingerprint is among
 * m_pinned. Pins come from a fingerprint given directly or from each certificate in a trusted PEM,
 * whose certificates are also added to the trust store. Read and Write fold OpenSSL's results into
 * the WantRead, WantWrite, Closed and Failed codes the socket layer waits on.
 */
#include "nntp/CTlsSession.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <poll.h>

namespace
{
// Reports the oldest queued OpenSSL error and discards the rest, so later calls do not pick up
// stale errors.
std::string OpenSslError()
{
    unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return "TLS error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Lowercase hex without separators, 64 characters for SHA-256. This is the same form
// NormaliseFingerprint produces, so pins and peer fingerprints compare as plain strings. An empty
// string means the digest failed.
std::string FingerprintOf(X509* certificate)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!certificate || X509_digest(certificate, EVP_sha256(), digest, &length) != 1)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i)
    {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// Needed because an IP literal is verified against the certificate's IP entries rather than its
// DNS names.
bool IsIpAddress(const std::string& host)
{
    unsigned char scratch[16];
    return inet_pton(AF_INET, host.c_str(), scratch) == 1 || inet_pton(AF_INET6, host.c_str(), scratch) == 1;
}

// The presence of this marker tells inline PEM text apart from a path to a PEM file.
const char* const PemStart = "-----BEGIN CERTIFICATE-----";

// Each certificate of a PEM text, in order; an empty list when none parses.
std::vector<X509*> ParsePem(const std::string& pem)
{
    std::vector<X509*> certificates;
    BIO* input = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!input)
        return certificates;
    // Reading stops at the end of the text or at the first block that does not parse. The clear
    // below drops the error OpenSSL queues at end of input.
    while (X509* certificate = PEM_read_bio_X509(input, nullptr, nullptr, nullptr))
        certificates.push_back(certificate);
    BIO_free(input);
    ERR_clear_error();
    return certificates;
}

// The limit is checked before each append, so the text can exceed 1 MiB by at most one 4096-byte
// chunk.
bool ReadSmallFile(const std::string& path, std::string& text)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    text.clear();
    char buffer[4096];
    size_t n = 0;
    // A certificate chain is a few kilobytes; anything past 1 MiB is not one.
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0 && text.size() < (1u << 20))
        text.append(buffer, n);
    std::fclose(file);
    return true;
}

bool WaitFd(int fd, bool forWrite, int waitMs)
{
    pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    return ::poll(&p, 1, waitMs) > 0;
}
} // namespace

CTlsSession::~CTlsSession()
{
    if (m_ssl)
        SSL_free(m_ssl);
    if (m_ctx)
        SSL_CTX_free(m_ctx);
}

// For example, "SHA256:AB:CD:…" becomes lowercase, loses the prefix and has colons and spaces
// removed. Any other non-hex character, or a digit count other than 64, gives an empty string,
// meaning "not a fingerprint".
std::string CTlsSession::NormaliseFingerprint(const std::string& text)
{
    std::string value = text;
    std::string lower;
    for (char c : value)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("sha256:", 0) == 0)
        lower.erase(0, 7);
    std::string digits;
    for (char c : lower)
    {
        if (c == ':' || c == ' ')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return {};
        digits += c;
    }
    return digits.size() == 64 ? digits : std::string();
}

// On the nonblocking socket SSL_connect returns asking to read or write. Each such return waits on
// the socket for what was asked, within the one overall deadline.
bool CTlsSession::Handshake(int fd, const CTlsOptions& options, const std::string& hostName, int timeoutMs,
                            std::string& error)
{
    if (!Configure(options, hostName, error))
        return false;
    SSL_set_fd(m_ssl, fd);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;)
    {
        int rc = SSL_connect(m_ssl);
        if (rc == 1)
            break;
        int reason = SSL_get_error(m_ssl, rc);
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        if ((reason != SSL_ERROR_WANT_READ && reason != SSL_ERROR_WANT_WRITE) || left <= 0)
        {
            // Running out of time is reported as a time-out even when OpenSSL also signalled a
            // hard error.
            error = left <= 0 ? "TLS handshake timed out" : "TLS handshake failed: " + OpenSslError();
            return false;
        }
        if (!WaitFd(fd, reason == SSL_ERROR_WANT_WRITE, left))
        {
            error = "TLS handshake timed out";
            return false;
        }
    }
    return CheckPeer(error);
}

bool CTlsSession::Configure(const CTlsOptions& options, const std::string& hostName, std::string& error)
{
    m_ctx = SSL_CTX_new(TLS_client_method());
    if (!m_ctx)
    {
        error = OpenSslError();
        return false;
    }
    // Versions below TLS 1.2 are refused. The system's default roots are loaded so that ordinary
    // chains verify.
    SSL_CTX_set_min_proto_version(m_ctx, TLS1_2_VERSION);
    SSL_CTX_set_default_verify_paths(m_ctx);
    // The verdict is taken after the handshake (CheckPeer), so the handshake itself
    // does not stop at the first fault.
    SSL_CTX_set_verify(m_ctx, SSL_VERIFY_NONE, nullptr);
    // Trusted material is loaded into the context's store before SSL_new creates the connection
    // that uses it.
    if (!options.trustedCertificate.empty() && !LoadTrusted(options.trustedCertificate, error))
        return false;
    m_ssl = SSL_new(m_ctx);
    if (!m_ssl)
    {
        error = OpenSslError();
        return false;
    }
    // An IP literal sets the IP to check, while a name sets the host to check and also sends SNI,
    // which carries only names, never addresses.
    X509_VERIFY_PARAM* param = SSL_get0_param(m_ssl);
    if (IsIpAddress(hostName))
        X509_VERIFY_PARAM_set1_ip_asc(param, hostName.c_str());
    else
    {
        X509_VERIFY_PARAM_set1_host(param, hostName.c_str(), 0);
        SSL_set_tlsext_host_name(m_ssl, hostName.c_str());
    }
    return true;
}

// Checks a user's trust entry without touching any context. kept receives either the normalised
// fingerprint or the PEM content itself, with a named file read in. The certificates are parsed
// only to prove that one can be read.
bool CTlsSession::PrepareTrusted(const std::string& given, std::string& kept, std::string& error)
{
    const std::string pin = NormaliseFingerprint(given);
    if (!pin.empty())
    {
        kept = pin;
        return true;
    }
    std::string pem = given;
    if (given.find(PemStart) == std::string::npos && !ReadSmallFile(given, pem))
    {
        error = "the trusted certificate " + given +
                " is neither a SHA-256 fingerprint (64 hex digits) nor a readable PEM file";
        return false;
    }
    std::vector<X509*> certificates = ParsePem(pem);
    const bool parsed = !certificates.empty();
    for (X509* certificate : certificates)
        X509_free(certificate);
    if (!parsed)
    {
        // Inline PEM text is called "text" in the message rather than being quoted back.
        error = "the trusted certificate " + (pem == given ? std::string("text") : given) +
                " holds no PEM certificate that can be read";
        return false;
    }
    kept = pem;
    return true;
}

bool CTlsSession::LoadTrusted(const std::string& trusted, std::string& error)
{
    std::string pin = NormaliseFingerprint(trusted);
    if (!pin.empty())
    {
        m_pinned.push_back(pin);
        return true;
    }
    // Catalogues written before the content was kept name a file instead.
    std::string pem = trusted;
    if (trusted.find(PemStart) == std::string::npos && !ReadSmallFile(trusted, pem))
    {
        error = "trusted certificate is neither a readable PEM file nor a SHA-256 fingerprint";
        return false;
    }
    if (!LoadPem(pem))
    {
        error = "no certificate in the trusted certificate file";
        return false;
    }
    return true;
}

// Each certificate becomes a trust anchor for chain verification, and its fingerprint is also
// pinned.
bool CTlsSession::LoadPem(const std::string& pem)
{
    X509_STORE* store = SSL_CTX_get_cert_store(m_ctx);
    for (X509* certificate : ParsePem(pem))
    {
        X509_STORE_add_cert(store, certificate);
        m_pinned.push_back(FingerprintOf(certificate));
        X509_free(certificate);
    }
    return !m_pinned.empty();
}

// SSL_get1_peer_certificate returns a counted reference, hence the X509_free once the fingerprint
// is taken.
bool CTlsSession::CheckPeer(std::string& error) const
{
    X509* peer = SSL_get1_peer_certificate(m_ssl);
    if (!peer)
    {
        error = "the server sent no certificate";
        return false;
    }
    long verdict = SSL_get_verify_result(m_ssl);
    std::string fingerprint = FingerprintOf(peer);
    X509_free(peer);
    if (verdict == X509_V_OK)
        return true;
    // A certificate the user trusted for this server stands in for the chain and name checks.
    if (std::find(m_pinned.begin(), m_pinned.end(), fingerprint) != m_pinned.end())
        return true;
    error = std::string("certificate not trusted: ") + X509_verify_cert_error_string(verdict) + " (SHA-256 " +
            fingerprint + ")";
    return false;
}

// Positive byte counts pass through unchanged. Other failures clear the error queue so a later
// OpenSslError does not report them.
int CTlsSession::MapResult(int result) const
{
    if (result > 0)
        return result;
    switch (SSL_get_error(m_ssl, result))
    {
    case SSL_ERROR_WANT_READ:
        return WantRead;
    case SSL_ERROR_WANT_WRITE:
        return WantWrite;
    case SSL_ERROR_ZERO_RETURN:
        return Closed;
    default:
        ERR_clear_error();
        return Failed;
    }
}

int CTlsSession::Read(char* buffer, int length)
{
    return MapResult(SSL_read(m_ssl, buffer, length));
}

int CTlsSession::Write(const char* data, int length)
{
    return MapResult(SSL_write(m_ssl, data, length));
}

// Decrypted bytes waiting inside OpenSSL cannot be seen by poll on the socket.
bool CTlsSession::HasPending() const
{
    return m_ssl && SSL_pending(m_ssl) > 0;
}

// One SSL_shutdown call sends close_notify without waiting for the peer's reply, so closing never
// blocks here.
void CTlsSession::Shutdown()
{
    if (m_ssl)
        SSL_shutdown(m_ssl);
}
