// A stored article as the terminal shows it.
#include "text/CArticlePlainText.h"

#include <gtest/gtest.h>

// Encoded-word headers come out as UTF-8 and the body is converted using its charset parameter.
// The doubled leading dot is unstuffed, the lone-dot end line is dropped, and every CRLF becomes
// LF.
TEST(ArticlePlainText, HeadersDecodedAndBodyAsPosted)
{
    const std::string stored = "Path: news!not-for-mail\r\n"
                               "From: =?ISO-8859-1?Q?J=F6rg_M=FCller?= <joerg@example.org>\r\n"
                               "Newsgroups: local.test\r\n"
                               "Subject: =?UTF-8?B?w5xiZXIgZGllIEJyw7xja2U=?=\r\n"
                               "Date: Sun, 13 Dec 2026 10:00:00 +0000\r\n"
                               "Message-ID: <one@example.org>\r\n"
                               "Content-Type: text/plain; charset=ISO-8859-1\r\n"
                               "\r\n"
                               "Gr\xFC\xDF"
                               "e\r\n"
                               "..starts with a dot\r\n"
                               "last line\r\n"
                               ".\r\n";
    const std::string text = CArticlePlainText::Render(stored);
    EXPECT_NE(text.find("From: J\xC3\xB6rg M\xC3\xBCller <joerg@example.org>\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Subject: \xC3\x9C"
                        "ber die Br\xC3\xBC"
                        "cke\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Newsgroups: local.test\n"), std::string::npos);
    EXPECT_NE(text.find("Message-ID: <one@example.org>\n"), std::string::npos) << text;
    // The body is everything after the first blank line, which closes the header block.
    const std::string body = text.substr(text.find("\n\n") + 2);
    EXPECT_EQ(body, "Gr\xC3\xBC\xC3\x9F"
                    "e\n.starts with a dot\nlast line\n");
    // No carriage return may remain anywhere in the output.
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

// The trailing '=' is a quoted-printable soft line break, so the body's first two lines join into
// one.
TEST(ArticlePlainText, QuotedPrintableBodyAndNoHeaderBlock)
{
    const std::string stored = "From: a@example.org\r\nSubject: qp\r\n"
                               "Content-Type: text/plain; charset=UTF-8\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                               "caf=C3=A9 =\r\nau lait\r\n.\r\n";
    // A bare address in From is shown wrapped in angle brackets, as the header-order check below
    // expects.
    const std::string text = CArticlePlainText::Render(stored);
    EXPECT_EQ(text.substr(text.find("\n\n") + 2), "caf\xC3\xA9 au lait\n");
    // No Date header: shown all the same.
    EXPECT_EQ(text.rfind("From: <a@example.org>\nSubject: qp\n", 0), 0u) << text;
    // Without a blank line there is no header block: the text as it is, unstuffed.
    EXPECT_EQ(CArticlePlainText::Render("just text\r\n..dot\r\n.\r\n"), "just text\n.dot\n");
}
