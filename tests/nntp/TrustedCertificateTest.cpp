// What a trusted certificate setting keeps, and what it refuses when it is set.
#include "nntp/CTlsSession.h"
#include "support/CTempDir.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

// PrepareTrusted turns a setting into what is kept. A fingerprint becomes bare lower-case hex (…0F
// becomes …0f, with the sha256: prefix gone). A PEM file's path becomes the file's content, and
// PEM text is kept unchanged.
TEST(TrustedCertificate, KeepsFingerprintsAndPemContentRefusesTheRest)
{
    CTempDir dir;
    const std::string cert = dir / "cert.pem";
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                                "-days 2 -subj /CN=news.example.test -keyout '" +
                                (dir / "key.pem") + "' -out '" + cert + "' 2>/dev/null";
    // The exit status is checked here and the paths are quoted, so a failing openssl stops the
    // test at once.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string pem = CTempDir::ReadFile(cert);
    ASSERT_NE(pem.find("-----BEGIN CERTIFICATE-----"), std::string::npos);
    // broken.pem has valid PEM framing around a body that is not a certificate; empty.pem holds
    // zero bytes.
    std::ofstream(dir / "broken.pem")
        << "-----BEGIN CERTIFICATE-----\nbm90IGEgY2VydA==\n-----END CERTIFICATE-----\n";
    std::ofstream(dir / "empty.pem") << "";

    const std::string hex64 = std::string(62, 'a') + "0F";
    std::string kept, error;
    ASSERT_TRUE(CTlsSession::PrepareTrusted("sha256:" + hex64, kept, error)) << error;
    EXPECT_EQ(kept, std::string(62, 'a') + "0f");
    ASSERT_TRUE(CTlsSession::PrepareTrusted(cert, kept, error)) << error;
    EXPECT_EQ(kept, pem) << "the file's content is kept, not its path";
    ASSERT_TRUE(CTlsSession::PrepareTrusted(pem, kept, error)) << error;
    EXPECT_EQ(kept, pem);

    const std::string refused[] = {
        std::string(63, 'a'),                     // one digit short
        std::string(65, 'a'),                     // one too many
        std::string(63, 'a') + "g",               // not hex
        dir / "broken.pem",                       // does not parse
        dir / "empty.pem",                        // holds nothing
        dir / "missing.pem",                      // no such file
        "-----BEGIN CERTIFICATE-----\ngarbage\n", // PEM text that does not parse
    };
    // error is cleared before each value, so a message left from an earlier value cannot satisfy
    // the check that one was set.
    for (const std::string& value : refused)
    {
        error.clear();
        EXPECT_FALSE(CTlsSession::PrepareTrusted(value, kept, error)) << value;
        EXPECT_FALSE(error.empty()) << value;
    }
}
