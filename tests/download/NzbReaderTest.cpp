/*
 * Checks the NZB reader on documents built from three nested string helpers. It covers documents
 * refused as a whole with a readable message, a byte cap on the input, and bad segments dropped
 * one by one while the rest of the file stays usable. It also covers file names derived from
 * subjects and kept apart within one document, message-id cleaning, and the parsing of par2 volume
 * names. Each file gets one group, and each segment a byte count of 100 unless one is given.
 */
#include "core/CCustomException.h"
#include "download/CNzbReader.h"
#include "download/CPar2Check.h"

#include <gtest/gtest.h>

namespace
{
std::string Nzb(const std::string& files, const std::string& prolog = "")
{
    // The prolog goes between the XML declaration and the root element, the only place a DOCTYPE
    // with entity declarations may stand.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + prolog +
           "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">" + files + "</nzb>";
}

std::string File(const std::string& subject, const std::string& segments)
{
    return "<file poster=\"p@x\" date=\"1\" subject=\"" + subject +
           "\"><groups><group>alt.binaries.test</group></groups><segments>" + segments + "</segments></file>";
}

std::string Segment(const std::string& number, const std::string& id, const std::string& bytes = "100")
{
    return "<segment bytes=\"" + bytes + "\" number=\"" + number + "\">" + id + "</segment>";
}

std::string BillionLaughs()
{
    // Each entity lolN holds ten references to lolN-1, so lol9 would expand to 10^9 copies of
    // "lol". The reader is expected to refuse entity declarations rather than expand them.
    std::string prolog = "<!DOCTYPE nzb [\n<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i <= 9; ++i)
    {
        prolog += "<!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            prolog += "&lol" + std::to_string(i - 1) + ";";
        prolog += "\">\n";
    }
    return Nzb(File("&lol9;", Segment("1", "a@b")), prolog + "]>\n");
}
} // namespace

// Documents that must be refused as a whole, with a clear message.
TEST(NzbReader, RefusesDocumentsThatAreNoUsableNzb)
{
    struct Case
    {
        const char* what;
        std::string xml;
        const char* message;
    };
    // Only a substring of the message is matched. The truncated case cuts the document before its
    // closing tags. The unusable-segment case puts CR LF inside the id, so no segment survives
    // cleaning and the file counts as absent.
    const Case cases[] = {
        {"not XML", "this is not xml <nzb", "not well-formed"},
        {"truncated", Nzb(File("a", Segment("1", "a@b"))).substr(0, 120), "not well-formed"},
        {"other root", "<?xml version=\"1.0\"?><html><file/></html>", "not an NZB"},
        {"billion laughs", BillionLaughs(), "entities"},
        {"external entity",
         Nzb(File("&x;", Segment("1", "a@b")), "<!DOCTYPE nzb [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"),
         "entities"},
        {"no usable segment", Nzb(File("a", Segment("1", "a\r\nQUIT@b"))), "no file with a usable segment"},
        {"empty", Nzb(""), "no file"},
    };
    for (const Case& c : cases)
    {
        try
        {
            // Any return from Parse counts as acceptance; only a CCustomException passes, and its
            // message must contain the expected phrase.
            CNzbReader::Parse(c.xml);
            ADD_FAILURE() << c.what << ": accepted";
        }
        catch (const CCustomException& error)
        {
            EXPECT_NE(error.Message().find(c.message), std::string::npos)
                << c.what << ": " << error.Message();
        }
    }
}

TEST(NzbReader, RefusesADocumentBeyondTheSizeLimit)
{
    // The input is one byte longer than MaxDocumentBytes.
    std::string huge(CNzbReader::MaxDocumentBytes + 1, ' ');
    EXPECT_THROW(CNzbReader::Parse(huge), CCustomException);
}

// Hostile segments are skipped one by one; the rest of the file stays usable.
TEST(NzbReader, SkipsBadSegmentsAndKeepsTheGoodOnes)
{
    // Ten segments. The kept ones are number 2, number 1 with its escaped angle brackets stripped,
    // and number 8 with its large byte claim. The rest are dropped: the second number 2, the CR LF
    // id, the id with a space, the id with inner brackets, number 0, the non-numeric number, and
    // the 300-character id.
    const std::string segments =
        Segment("2", "second@x") + Segment("1", "&lt;first@x&gt;") + Segment("2", "duplicate@x") +
        Segment("3", "inject@x&#13;&#10;QUIT") + Segment("4", "with space@x") + Segment("6", "a&lt;b&gt;@x") +
        Segment("0", "zero@x") + Segment("x", "nan@x") + Segment("7", std::string(300, 'a') + "@x") +
        Segment("8", "huge@x", "10737418240");
    CNzbDocument document = CNzbReader::Parse(Nzb(File("&quot;a.bin&quot; yEnc (1/8)", segments)));
    ASSERT_EQ(document.files.size(), 1u);
    const CNzbFile& file = document.files[0];
    ASSERT_EQ(file.segments.size(), 3u);
    // The kept segments come back ordered by number (1, 2, 8), not in document order.
    EXPECT_EQ(file.segments[0].number, 1u);
    EXPECT_EQ(file.segments[0].messageId, "first@x");
    EXPECT_EQ(file.segments[1].messageId, "second@x");
    EXPECT_EQ(file.segments[2].number, 8u);
    // The claim is kept as a number; nothing is sized by it.
    EXPECT_EQ(file.segments[2].bytes, 10737418240ull);
    EXPECT_EQ(file.groups, std::vector<std::string>{"alt.binaries.test"});
    // At least the seven dropped segments are listed; further entries are allowed.
    EXPECT_GE(document.skipped.size(), 7u);
}

TEST(NzbReader, FileNamesAreOneSafeComponentAndUniqueInTheDocument)
{
    struct Case
    {
        const char* subject;
        const char* name;
    };
    // The quoted part of the subject wins over the rest. Slash or backslash paths keep their last
    // component, a leading dot is removed, and a name of ".." becomes "unnamed". Without quotes,
    // the text before " yEnc" is used.
    const Case cases[] = {
        {"[1/3] - &quot;movie.part1.rar&quot; yEnc (1/50)", "movie.part1.rar"},
        {"&quot;../../etc/passwd&quot; yEnc (1/1)", "passwd"},
        {"&quot;..&quot; yEnc (1/1)", "unnamed"},
        {"plain name.bin yEnc (1/2)", "plain name.bin"},
        {"&quot;C:\\temp\\x.exe&quot;", "x.exe"},
        {"&quot;.hidden&quot;", "hidden"},
    };
    for (const Case& c : cases)
    {
        CNzbDocument document = CNzbReader::Parse(Nzb(File(c.subject, Segment("1", "a@b"))));
        ASSERT_EQ(document.files.size(), 1u) << c.subject;
        EXPECT_EQ(document.files[0].name, c.name) << c.subject;
    }
    // When two files resolve to the same name, the second gets " (2)" inserted before its
    // extension.
    CNzbDocument twice = CNzbReader::Parse(
        Nzb(File("&quot;x.bin&quot;", Segment("1", "a@b")) + File("&quot;x.bin&quot;", Segment("1", "c@d"))));
    ASSERT_EQ(twice.files.size(), 2u);
    EXPECT_EQ(twice.files[0].name, "x.bin");
    EXPECT_EQ(twice.files[1].name, "x (2).bin");
}

TEST(NzbReader, CleanMessageId)
{
    // Surrounding whitespace and one pair of outer angle brackets are removed.
    EXPECT_EQ(CNzbReader::CleanMessageId("  <a.b@c>\n"), "a.b@c");
    EXPECT_EQ(CNzbReader::CleanMessageId("a.b@c"), "a.b@c");
    // An empty id, an empty pair of brackets, any control character, space, tab, DEL or inner
    // bracket all give an empty string.
    for (const char* bad : {"", "<>", "a\rb", "a\nb", "a b", "a\tb", "<a>b>", "a\x7f"})
        EXPECT_EQ(CNzbReader::CleanMessageId(bad), "") << bad;
    // The string is built with an explicit length of 3, so the NUL is part of the id instead of
    // ending the literal.
    EXPECT_EQ(CNzbReader::CleanMessageId(std::string("a\0b", 3)), "");
}

TEST(Par2Names, RecoveryBlocksOfAVolumeName)
{
    // The count after '+' in ".volNN+MM.par2" is read with any letter case: "+04" gives 4 and
    // "+128" gives 128. A name without the vol part, or with another final extension, gives 0.
    EXPECT_EQ(CPar2Check::VolumeBlocks("set.vol03+04.par2"), 4u);
    EXPECT_EQ(CPar2Check::VolumeBlocks("Set.VOL000+128.PAR2"), 128u);
    EXPECT_EQ(CPar2Check::VolumeBlocks("set.par2"), 0u);
    EXPECT_EQ(CPar2Check::VolumeBlocks("set.vol03+04.rar"), 0u);
    EXPECT_TRUE(CPar2Check::IsPar2Name("a.PAR2"));
    EXPECT_FALSE(CPar2Check::IsPar2Name("a.par2.txt"));
}
