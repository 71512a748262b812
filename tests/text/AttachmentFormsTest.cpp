// Attachment blocks as today's mail and news programs write them: MIME parts named only
// in Content-Disposition, and BinHex under each of its encoders' banners.
#include "text/CAfxRegExpNNTP.h"
#include "text/CMimeAttachments.h"

#include <gtest/gtest.h>

namespace
{
// A multipart body as Python's email package writes it, with one attachment part whose
// fields are given.
std::string MimeBody(const std::string& partFields)
{
    return "--===============1==\r\n"
           "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Transfer-Encoding: 7bit\r\n\r\n"
           "The file is attached.\r\n\r\n"
           "--===============1==\r\n" +
           partFields +
           "\r\n\r\n"
           "AAECAwQFBgcICQ==\r\n\r\n"
           "--===============1==--\r\n";
}
} // namespace

TEST(AttachmentFormsTest, MimePartsNamedInEitherField)
{
    struct SCase
    {
        const char* fields;
        const char* name; // empty: not an attachment
    } cases[] = {
        // The name only in Content-Disposition, plain, RFC 2231 (also continued) and RFC 2047.
        {"Content-Type: application/octet-stream\r\nMIME-Version: 1.0\r\nContent-Transfer-Encoding: "
         "base64\r\n"
         "Content-Disposition: attachment; filename=\"x.bin\"",
         "x.bin"},
        {"Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename*=utf-8''%C3%9Cber.bin",
         "\xC3\x9C"
         "ber.bin"},
        {"Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment;\r\n filename*0*=utf-8''Br%C3%BC;\r\n filename*1*=cke.bin",
         "Br\xC3\xBC"
         "cke.bin"},
        {"Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment; filename=\"=?utf-8?q?Gr=C3=BC=C3=9Fe.bin?=\"",
         "Gr\xC3\xBC\xC3\x9F"
         "e.bin"},
        // Disposition first, folded lines, other types with an attachment disposition.
        {"Content-Disposition: attachment;\r\n\tfilename=\"first.png\"\r\nContent-Type: image/png\r\n"
         "Content-Transfer-Encoding: base64",
         "first.png"},
        {"Content-Type: application/zip\r\nContent-Transfer-Encoding: BASE64\r\n"
         "Content-Disposition: attachment; filename=a.zip",
         "a.zip"},
        {"Content-Type: audio/mpeg; name=\"song.mp3\"\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment",
         "song.mp3"},
        // The forms the parser always took: a file type named in Content-Type.
        {"Content-Type: image/jpeg; name=\"p.jpg\"\r\nContent-Transfer-Encoding: base64", "p.jpg"},
        {"Content-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: inline; filename=\"i.gif\"",
         "i.gif"},
        // Not attachments: inline parts of other types, no name, no Base64.
        {"Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: inline; filename=\"inline.png\"",
         ""},
        {"Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
         "Content-Disposition: attachment",
         ""},
        {"Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: quoted-printable\r\n"
         "Content-Disposition: attachment; filename=\"q.bin\"",
         ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.fields);
        const std::string body = MimeBody(c.fields);
        CAfxRegExpNNTP parser;
        std::string type;
        std::vector<std::string> blocks;
        parser.ExtractEncodedBlocks(body, type, blocks);
        if (*c.name == '\0')
        {
            EXPECT_EQ(type, "");
            continue;
        }
        EXPECT_EQ(type, "B");
        EXPECT_EQ(parser.DetectEncodingType(body), "B");
        ASSERT_EQ(blocks.size(), 1u);
        // The decoder gets the name on the type line, and the data with the closing boundary.
        EXPECT_NE(blocks[0].find(std::string("; name=\"") + c.name + "\"\r\n"), std::string::npos)
            << blocks[0];
        EXPECT_NE(blocks[0].find("\r\n\r\nAAECAwQFBgcICQ==\r\n\r\n--===============1==--\r\n"),
                  std::string::npos);

        // Removed, the part leaves the text part and the boundary before it.
        std::string rest;
        parser.RemoveEncodedBlocks(type, CHeaderMap{}, body, rest);
        EXPECT_NE(rest.find("The file is attached."), std::string::npos);
        EXPECT_EQ(rest.find("AAECAwQFBgcICQ=="), std::string::npos);
        const std::string tail = "attached.\r\n\r\n--===============1==\r\n";
        EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail);
    }
}

TEST(AttachmentFormsTest, TwoPartsAndHostileNames)
{
    const std::string body =
        "--b\r\nContent-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"
        "Content-Disposition: attachment; filename*=utf-8''..%2F..%2Fa%22b%0D.bin\r\n\r\nQUJD\r\n--b\r\n"
        "Content-Type: image/jpeg; name=\"two.jpg\"\r\nContent-Transfer-Encoding: "
        "base64\r\n\r\nREVG\r\n--b--\r\n";
    std::vector<SMimeAttachment> parts;
    CMimeAttachments::Find(body, parts);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "../../a\"b\r.bin");
    // Quotes and control characters never reach the decoder's type line.
    EXPECT_EQ(parts[0].block.substr(0, parts[0].block.find("\r\n")),
              "Content-Type: application/octet-stream; name=\"../../a_b_.bin\"");
    EXPECT_EQ(parts[1].name, "two.jpg");
    EXPECT_EQ(body.substr(parts[1].span.begin, 13), "Content-Type:");
    EXPECT_EQ(parts[1].span.end, body.size());

    // A part without the boundary line after it is not complete.
    CMimeAttachments::Find(body.substr(0, body.size() - 7), parts);
    EXPECT_EQ(parts.size(), 1u);
}

TEST(AttachmentFormsTest, BinHexUnderEveryBanner)
{
    const std::string data = ":f&9YF'9N!!!!!#!!!!!!%!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!:";
    const std::string standard = "(This file must be converted with BinHex 4.0)";
    struct SCase
    {
        std::string body;
        bool found;
    } cases[] = {
        {"text\r\n---\r\n" + standard + "\r\n\r\n" + data + "\r\n", true},
        {"text\n---\n" + standard + "\n\n" + data + "\n", true},
        // The BinHex program's file: the banner alone on the first line.
        {standard + "\r\n\r\n" + data + "\r\n", true},
        {"Mac file follows\r\n" + standard + "\r\n\r\n" + data + "\r\n", true},
        // macutils' banner.
        {"(This file must be converted; you knew that already.)\r\n\r\n" + data + "\r\n", true},
        {"(THIS FILE MUST BE CONVERTED WITH BINHEX 4.0)\r\n\r\n" + data + "\r\n", true},
        // Inside a line, or without the closing colon: no block.
        {"He wrote " + standard + "\r\n\r\n" + data + "\r\n", false},
        {standard + "\r\n\r\n:no end\r\n", false},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.body);
        CAfxRegExpNNTP parser;
        std::string type;
        std::vector<std::string> blocks;
        parser.ExtractEncodedBlocks(c.body, type, blocks);
        EXPECT_EQ(type, c.found ? "H" : "");
        if (!c.found)
            continue;
        ASSERT_EQ(blocks.size(), 1u);
        const std::string lineBreak = c.body.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        // Handed on under the standard banner, the data unchanged.
        EXPECT_EQ(blocks[0], "---" + lineBreak + standard + lineBreak + lineBreak + data + lineBreak);
        EXPECT_EQ(parser.DetectEncodingType(c.body), "H");
        std::string rest;
        parser.RemoveEncodedBlocks(type, CHeaderMap{}, c.body, rest);
        EXPECT_EQ(rest.find(data), std::string::npos);
    }
}
