/*
 * Tests CAfxRegExpNNTP's parsing of articles and protocol lines: splitting header from body,
 * header maps with folding and derived keys, sender and part numbers, overview and group-list
 * lines, end-marker stripping, body-tag insertion and display fields. Many cases check that
 * GetMatchCount is zero afterwards, meaning the helper left no match state behind. Tests that
 * start with REQUIRE_PATTERN_ENGINE are gated by that macro.
 */
#include "text/CAfxRegExpNNTP.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Reads every group of one stored match, by index.
std::vector<std::string> Groups(const CAfxRegExp& matcher, size_t match)
{
    std::vector<std::string> groups;
    for (size_t g = 0; g < matcher.GetGroupCount(match); ++g)
        groups.push_back(matcher.GetMatch(match, g));
    return groups;
}
} // namespace

TEST(CAfxRegExpNNTPTest, SplitHeaderBody)
{
    CAfxRegExpNNTP parser;
    std::string header = "x", body = "y";
    parser.SplitHeaderBody("From: a\r\nSubject: b\r\n\r\nline 1\r\n\r\nline 2\r\n", header, body);
    EXPECT_EQ(header, "From: a\r\nSubject: b\r\n");
    EXPECT_EQ(body, "line 1\r\n\r\nline 2\r\n");
    EXPECT_EQ(parser.GetMatchCount(), 0u);

    parser.SplitHeaderBody("From: a\nSubject: b\n\nbody", header, body);
    EXPECT_EQ(header, "From: a\nSubject: b\n");
    EXPECT_EQ(body, "body");

    // Without an empty line, both outputs are cleared rather than keeping their old values.
    parser.SplitHeaderBody("From: a\r\nno empty line\r\n", header, body);
    EXPECT_EQ(header, "");
    EXPECT_EQ(body, "");

    // Nothing after a NUL is seen.
    parser.SplitHeaderBody(std::string("From: a\r\n\0\r\n\r\nbody", 17), header, body);
    EXPECT_EQ(header, "");
}

TEST(CAfxRegExpNNTPTest, ParseHeadersFoldingAndDerivedKeys)
{
    REQUIRE_PATTERN_ENGINE();
    CAfxRegExpNNTP parser;
    CHeaderMap headers;
    // A 300-character subject checks that the stored value is cut to 255 characters.
    const std::string subject(300, 's');
    parser.ParseHeaders(
        "From: joe@example.com (Joe Bloggs)\r\nSubject: " + subject +
            "\r\nX-Long: part one\r\n\tpart two\r\n  part three\r\nSender: someone\r\nFROM: other\r\n"
            "X-Long: replaced? no\r\nlast line without break",
        "", headers);
    // Names are case-sensitive, so From and FROM are both kept, and a repeated name keeps its last
    // value. Sender and SenderEMail are derived from the "address (name)" form, and a final line
    // without a colon adds nothing.
    EXPECT_EQ(headers["From"], "joe@example.com (Joe Bloggs)");
    EXPECT_EQ(headers["FROM"], "other");
    EXPECT_EQ(headers["Sender"], "Joe Bloggs");
    EXPECT_EQ(headers["SenderEMail"], "joe@example.com");
    EXPECT_EQ(headers["Subject"], subject.substr(0, 255));
    EXPECT_EQ(headers["X-Long"], "replaced? no");
    EXPECT_EQ(headers["MultiPart"], "0");
    EXPECT_EQ(headers.count("ContentType"), 0u);
    EXPECT_EQ(headers.count("last line without break"), 0u);
    EXPECT_EQ(parser.GetMatchCount(), 0u);

    // Folded lines are joined with the block's own line break, blanks kept; a continuation before
    // any named line goes to the empty name.
    headers.clear();
    parser.ParseHeaders(" lead\nA: 1\n 2\n\t3\n", "", headers);
    EXPECT_EQ(headers["A"], "1\n 2\n\t3");
    EXPECT_EQ(headers[""], "\n lead");
}

TEST(CAfxRegExpNNTPTest, ParseHeadersMultipart)
{
    REQUIRE_PATTERN_ENGINE();
    CAfxRegExpNNTP parser;
    struct SCase
    {
        const char* contentType;
        const char* body;
        const char* multiPart;
        const char* derivedType; // nullptr: absent
    } cases[] = {
        {"multipart/alternative; boundary=x", "--x\r\nContent-Type: text/html\r\n\r\n<html>", "1",
         "text/html"},
        {"multipart/mixed; boundary=x", "--x\r\nContent-Type: text/plain\r\n\r\nhi", "0", "text/plain"},
        {"multipart/mixed; boundary=x", "--x\r\ncontent-type: TEXT/HTML\r\n", "0", nullptr},
        {"text/plain", "Content-Type: text/html", "0", nullptr},
    };
    // MultiPart is 1 only for multipart/alternative. ContentType comes from the first part's
    // Content-Type line; the third case, lower-case and with no blank line after it, gives none,
    // and a plain article gives none.
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.contentType);
        CHeaderMap headers;
        parser.ParseHeaders(std::string("Content-Type: ") + c.contentType + "\r\n", c.body, headers);
        EXPECT_EQ(headers["MultiPart"], c.multiPart);
        if (c.derivedType)
            EXPECT_EQ(headers["ContentType"], c.derivedType);
        else
            EXPECT_EQ(headers.count("ContentType"), 0u);
    }
}

TEST(CAfxRegExpNNTPTest, ParseSenderForms)
{
    REQUIRE_PATTERN_ENGINE();
    struct SCase
    {
        const char* from;
        const char* name;
        const char* email;
    } cases[] = {
        {"joe@example.com (Joe Bloggs)", "Joe Bloggs", "joe@example.com"},
        {"\"Joe Bloggs\" <joe@example.com>", "Joe Bloggs", "joe@example.com"},
        {"Joe <joe@example.com>", "Joe", "joe@example.com"},
        {"<joe@example.com>", "", "joe@example.com"},
        {"<joe>", "joe", ""},
        {"Joe Bloggs", "Unknown", "Unknown"},
        {"joe", "Unknown", "Unknown"},
        {"joe@example.com", "", "joe@example.com"},
    };
    // A bare word without '@' gives Unknown for both values, "<joe>" gives joe as the name and no
    // address, and a bare address gives an empty name.
    CAfxRegExpNNTP parser;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.from);
        std::string name = "?", email = "?";
        parser.ParseSender(c.from, name, email);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(email, c.email);
    }
}

TEST(CAfxRegExpNNTPTest, ParsePartNumbers)
{
    REQUIRE_PATTERN_ENGINE();
    struct SCase
    {
        const char* subject;
        bool found;
        int part, total;
    } cases[] = {
        {"Photos [02/17] - file.jpg (1/3)", true, 1, 3},
        {"file (03/15]", true, 3, 15},
        {"x [7/9)", true, 7, 9},
        {"no marker (a/b)", false, 0, 0},
        {"(12/)", false, 0, 0},
    };
    CAfxRegExpNNTP parser;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.subject);
        // Round and square brackets may be mixed. With two markers the last wins, so "[02/17] ...
        // (1/3)" gives 1 and 3. A failed parse sets both values to 0.
        int part = -1, total = -1;
        EXPECT_EQ(parser.ParsePartNumbers(c.subject, part, total), c.found);
        EXPECT_EQ(part, c.part);
        EXPECT_EQ(total, c.total);
        EXPECT_EQ(parser.GetMatchCount(), 0u);
    }
}

TEST(CAfxRegExpNNTPTest, OverviewAndGroupListLines)
{
    CAfxRegExpNNTP parser;
    SOverviewRecord record;
    ASSERT_TRUE(parser.ParseOverviewLine("4711\tSubject here\tJoe <j@x.org>\tMon, 05 Jun 2006 14:03:12 "
                                         "GMT\t<id@x>\t<ref1> <ref2>\t1234\t20\tXref: a:1",
                                         record));
    EXPECT_EQ(record.number, "4711");
    EXPECT_EQ(record.subject, "Subject here");
    EXPECT_EQ(record.from, "Joe <j@x.org>");
    EXPECT_EQ(record.date, "Mon, 05 Jun 2006 14:03:12 GMT");
    EXPECT_EQ(record.messageId, "<id@x>");
    EXPECT_EQ(record.byteCount, "1234");
    EXPECT_EQ(record.lineCount, "20");
    // Unlike the other helpers, a successful overview parse leaves one match, with References in
    // group 5 and Xref in group 8.
    ASSERT_EQ(parser.GetMatchCount(), 1u);
    EXPECT_EQ(parser.GetMatch(0, 5), "<ref1> <ref2>");
    EXPECT_EQ(parser.GetMatch(0, 8), "Xref: a:1");

    // Eight fields (an overview without Xref) give the same record; fewer are no overview line
    // and leave the record alone.
    struct SFieldsCase
    {
        const char* line;
        bool found;
        const char* subject;
        const char* lineCount;
    } fieldCases[] = {
        {"1\tS\tF\tD\t<m>\t<r>\t99\t7", true, "S", "7"},     {"1\tS\tF\tD\t<m>\t\t99\t7\t", true, "S", "7"},
        {"1\tS\tF\tD\t<m>\t<r>\t99", false, "keep", "keep"}, {"1\tS", false, "keep", "keep"},
        {"215 no overview line", false, "keep", "keep"},
    };
    // Eight fields are enough and a trailing empty ninth field is accepted. Seven or fewer fields
    // fail and leave the record untouched.
    for (const SFieldsCase& c : fieldCases)
    {
        SCOPED_TRACE(c.line);
        SOverviewRecord fields;
        fields.subject = fields.lineCount = "keep";
        EXPECT_EQ(parser.ParseOverviewLine(c.line, fields), c.found);
        EXPECT_EQ(fields.subject, c.subject);
        EXPECT_EQ(fields.lineCount, c.lineCount);
        if (c.found)
        {
            EXPECT_EQ(fields.number, "1");
            EXPECT_EQ(fields.messageId, "<m>");
            EXPECT_EQ(fields.byteCount, "99");
        }
        else
            EXPECT_EQ(parser.GetMatchCount(), 0u);
    }
    // Empty fields and bytes above 0x7F pass through.
    ASSERT_TRUE(parser.ParseOverviewLine("\t\xE9t\xE9\t\t\t\t\t\t\t", record));
    EXPECT_EQ(record.number, "");
    EXPECT_EQ(record.subject, "\xE9t\xE9");

    struct SCase
    {
        const char* line;
        bool found;
        const char* name;
        long long high, low;
        int flag;
    } cases[] = {
        {"alt.test 0000012345 0000000001 y", true, "alt.test", 12345, 1, 1},
        {"alt.mod 10 2 m", true, "alt.mod", 10, 2, 1},
        {"alt.ro 10 2 n", true, "alt.ro", 10, 2, 0},
        {"alt.odd x 2 =alt.test", true, "alt.odd", 0, 2, 7},
        {"alt.big 99999999999 1 y extra", true, "alt.big", 99999999999LL, 1, 1},
        {"alt.short 10 2", false, "", 0, 0, 7},
    };
    // High and low are 64-bit, and a non-numeric high becomes 0. The flag is 1 for y or m, 0 for
    // n, and untouched for other statuses such as "=alt.test". Fields after the status are
    // ignored, and fewer than four fields fail with the outputs untouched.
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.line);
        std::string name;
        std::int64_t high = 0, low = 0;
        int flag = 7;
        EXPECT_EQ(parser.ParseGroupListLine(c.line, name, high, low, flag), c.found);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(high, c.high);
        EXPECT_EQ(low, c.low);
        EXPECT_EQ(flag, c.flag);
    }
}

TEST(CAfxRegExpNNTPTest, StripEndMarkerAndBodyTag)
{
    REQUIRE_PATTERN_ENGINE();
    CAfxRegExpNNTP parser;
    std::string out = "old";
    // Dots inside lines are kept, the leading CRLF is removed, and the bare LF before the end line
    // becomes CRLF.
    parser.StripEndMarker("\r\nline. one\r\nv1.2\n.\r\n", out);
    EXPECT_EQ(out, "line. one\r\nv1.2\r\n");
    out = "\r\nprevious\n";
    // Without an end marker the input is not used: out's previous content is trimmed and
    // normalized instead.
    parser.StripEndMarker("no end marker", out);
    EXPECT_EQ(out, "previous\r\n");

    std::string result;
    const std::string body = "pre\r\nCONTENT-TYPE: TEXT/HTML\r\n\r\n<html><BODY bgcolor=x><p>hi</p></body>";
    // The Content-Type line is rewritten in canonical case and the body tag's name is lower-cased,
    // with its attributes kept. Match 0 then holds the text before the header, the gap up to the
    // tag, the tag's attributes and the rest.
    EXPECT_TRUE(parser.InsertAfterBodyTag(body, "<div>head</div>", result));
    EXPECT_EQ(result,
              "pre\r\nContent-Type: text/html\r\n\r\n<html><body bgcolor=x><div>head</div><p>hi</p></body>");
    EXPECT_EQ(Groups(parser, 0),
              (std::vector<std::string>{"pre\r\n", "\r\n\r\n<html>", " bgcolor=x", "<p>hi</p></body>"}));
    // Without a body tag, the call returns false and result holds the input unchanged.
    EXPECT_FALSE(parser.InsertAfterBodyTag("Content-Type: text/html\r\n<p>no tag", "x", result));
    EXPECT_EQ(result, "Content-Type: text/html\r\n<p>no tag");
}

TEST(CAfxRegExpNNTPTest, DisplayFields)
{
    REQUIRE_PATTERN_ENGINE();
    // With the zone fixed to UTC, the +0200 time 14:03:12 is shown as 12:03:12 PM in
    // month/day/year form.
    CScopedTimeZone zone("UTC0");
    CAfxRegExpNNTP parser;
    std::string sender, email, subject, groups, date;
    parser.GetDisplayFields("From: \"Ann\" <ann@x.org>\r\nSubject: Hi\r\nNewsgroups: alt.test\r\n"
                            "Date: Mon, 05 Jun 2006 14:03:12 +0200\r\n",
                            "", sender, email, subject, groups, date);
    EXPECT_EQ(sender, "Ann");
    EXPECT_EQ(email, "ann@x.org");
    EXPECT_EQ(subject, "Hi");
    EXPECT_EQ(groups, "alt.test");
    EXPECT_EQ(date, "06/05/2006 12:03:12 PM");
}
