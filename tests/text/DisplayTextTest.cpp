// Header values and bodies as a reader sees them: encoded words, charsets, folding,
// transfer encodings and the server's dot-stuffing.
#include "text/CArticleText.h"
#include "text/CCharset.h"
#include "text/CEncodedWords.h"
#include "text/CMimeHeader.h"

#include <gtest/gtest.h>

TEST(DisplayTextTest, HeaderValuesAreDecodedOnOneLine)
{
    struct SCase
    {
        const char* raw;
        const char* shown;
    } cases[] = {
        {"=?UTF-8?B?w5xiZXIgZGllIEJyw7xja2U=?=", "\xC3\x9C"
                                                 "ber die Br\xC3\xBC"
                                                 "cke"},
        {"=?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?=", "Gr\xC3\xBC\xC3\x9F"
                                                  "e aus K\xC3\xB6ln"},
        {"=?iso-8859-1?q?caf=E9?= und mehr", "caf\xC3\xA9 und mehr"},
        // Blanks between encoded words go; those next to plain text stay.
        {"Re: =?UTF-8?Q?a?= =?UTF-8?Q?b?= c", "Re: ab c"},
        // A character split over two words of one charset is joined before conversion.
        {"=?UTF-8?B?w6==?= =?UTF-8?B?pA==?=", "\xC3\xA4"},
        {"=?UTF-8?Q?=C3?= =?UTF-8?Q?=A4?=", "\xC3\xA4"},
        {"=?UTF-8*de?Q?=C3=A4?=", "\xC3\xA4"},
        {"=?windows-1252?Q?=80_5?=", "\xE2\x82\xAC 5"},
        // Folded over two lines: one line, the fold's blank kept.
        {"A long subject\r\n\tgoes on", "A long subject goes on"},
        {"=?UTF-8?Q?eins?=\r\n =?UTF-8?Q?zwei?=", "einszwei"},
        // Raw 8-bit text: UTF-8 when valid, else Windows-1252.
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {"Gr\xFC\xDF"
         "e \x80",
         "Gr\xC3\xBC\xC3\x9F"
         "e \xE2\x82\xAC"},
        // Not encoded words: left as written.
        {"=?UTF-8?X?abc?=", "=?UTF-8?X?abc?="},
        {"=?UTF-8?Q?a b?=", "=?UTF-8?Q?a b?="},
        {"price =? 5", "price =? 5"},
        {"=?", "=?"},
        {"=?bad/charset?Q?=E9?=", "\xC3\xA9"},
        {"=?no-such-charset?Q?x=E9?=", "x\xC3\xA9"},
        {"", ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(CEncodedWords::DecodeHeaderValue(c.raw), c.shown);
    }
}

TEST(DisplayTextTest, CharsetConversionAndFallback)
{
    struct SCase
    {
        const char* text;
        const char* charset;
        const char* utf8;
    } cases[] = {
        {"K\xF6ln", "ISO-8859-1", "K\xC3\xB6ln"},
        {"K\xF6ln", "", "K\xC3\xB6ln"},
        {"K\xC3\xB6ln", "", "K\xC3\xB6ln"},
        {"K\xC3\xB6ln", "utf-8", "K\xC3\xB6ln"},
        // A declared charset the text is not valid in: the fallback decides.
        {"K\xF6ln", "UTF-8", "K\xC3\xB6ln"},
        {"\x80\x81\x9F", "", "\xE2\x82\xAC\xC2\x81\xC5\xB8"},
        {"K\xF6ln", "latin1//TRANSLIT", "K\xC3\xB6ln"},
        {"\x1B$B$3$s$K$A$O\x1B(B", "ISO-2022-JP",
         "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF"},
        // Overlong forms and surrogates are not UTF-8.
        {"\xC0\xAF", "", "\xC3\x80\xC2\xAF"},
        {"\xED\xA0\x80", "", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " / " + c.charset);
        EXPECT_EQ(CCharset::ToUtf8(c.text, c.charset), c.utf8);
    }
}

TEST(DisplayTextTest, MimeParameters)
{
    struct SCase
    {
        const char* value;
        const char* name;
        const char* expected;
    } cases[] = {
        {"attachment; filename=\"x.bin\"", "filename", "x.bin"},
        {"attachment; FileName=plain.bin", "filename", "plain.bin"},
        {"attachment;\r\n filename=\"with \\\"quote\\\".bin\"", "filename", "with \"quote\".bin"},
        {"attachment; filename*=UTF-8''%C3%9Cber%20die%20Br%C3%BCcke.txt", "filename",
         "\xC3\x9C"
         "ber die Br\xC3\xBC"
         "cke.txt"},
        {"attachment; filename*=iso-8859-1'de'K%F6ln.txt", "filename", "K\xC3\xB6ln.txt"},
        // Continuations, encoded and plain sections mixed, out of order.
        {"attachment; filename*1*=%C3%BC.bin; filename*0*=UTF-8''gr; filename=\"fallback.bin\"", "filename",
         "gr\xC3\xBC.bin"},
        {"attachment; filename*0=\"long \"; filename*1=\"name.bin\"", "filename", "long name.bin"},
        // A gap ends the value; a missing first section leaves the plain form.
        {"attachment; filename*0=\"a\"; filename*2=\"c\"", "filename", "a"},
        {"attachment; filename*1=\"b\"; filename=\"plain.bin\"", "filename", "plain.bin"},
        {"attachment; filename=\"=?UTF-8?Q?Gr=C3=BC=C3=9Fe.txt?=\"", "filename",
         "Gr\xC3\xBC\xC3\x9F"
         "e.txt"},
        {"text/plain; charset=\"ISO-8859-1\"; format=flowed", "charset", "ISO-8859-1"},
        {"text/plain; format=flowed", "charset", ""},
        {"text/plain", "charset", ""},
        {"text/plain; charset", "charset", ""},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(CMimeHeader::Parameter(c.value, c.name), c.expected);
    }
    EXPECT_EQ(CMimeHeader::MainValue(" Application/Octet-Stream ; name=x"), "application/octet-stream");
}

TEST(DisplayTextTest, BodiesAsThePosterWroteThem)
{
    struct SCase
    {
        const char* stored;
        const char* contentType;
        const char* encoding;
        const char* shown;
    } cases[] = {
        // Dot-stuffing undone, the end line dropped.
        {"..a line starting with one dot\r\n...two\r\n.\r\n", "", "",
         ".a line starting with one dot\r\n..two\r\n"},
        {"text\n.\n", "", "", "text\n"},
        {"no end line\r\n", "", "", "no end line\r\n"},
        {"..\r\n.\r\n", "", "", ".\r\n"},
        // The declared charset; without one UTF-8 when valid, else Windows-1252.
        {"Gr\xFC\xDF"
         "e\r\n.\r\n",
         "text/plain; charset=iso-8859-1", "8bit",
         "Gr\xC3\xBC\xC3\x9F"
         "e\r\n"},
        {"Gr\xFC\xDF"
         "e\r\n.\r\n",
         "", "",
         "Gr\xC3\xBC\xC3\x9F"
         "e\r\n"},
        {"Gr\xC3\xBC\xC3\x9F"
         "e\r\n.\r\n",
         "", "",
         "Gr\xC3\xBC\xC3\x9F"
         "e\r\n"},
        // Transfer encodings of a text body.
        {"Gr=FC=DFe und ein sehr langer Satz, der =\r\numbrochen ist\r\n.\r\n",
         "text/plain; charset=\"iso-8859-1\"", "quoted-printable",
         "Gr\xC3\xBC\xC3\x9F"
         "e und ein sehr langer Satz, der umbrochen ist\r\n"},
        {"w5xiZXIgZGll\r\nIEJyw7xja2U=\r\n.\r\n", "text/plain; charset=\"utf-8\"", "base64",
         "\xC3\x9C"
         "ber die Br\xC3\xBC"
         "cke"},
        // A multipart body keeps its parts' encodings.
        {"--b\r\nQQ==\r\n.\r\n", "multipart/mixed; boundary=b", "base64", "--b\r\nQQ==\r\n"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(CArticleText::DisplayBody(c.stored, c.contentType, c.encoding), c.shown);
    }
}
