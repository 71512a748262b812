/*
 * Tests CArticleRenderer page building against article files stored under a temporary data root.
 * The fixture makes that root the working directory, points TEMP at its tmp folder, publishes the
 * control flags and gives the renderer a scripted article source. Page calls BuildArticlePage and
 * reads back the file whose path it returns. The tests cover header and body markup, escaping,
 * thread expansion, .mht articles, multi-part rows, charset decoding and how the temporary page
 * file is created.
 */
#include "core/CControlFlags.h"
#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "support/CTempDir.h"
#include "text/CArticleRenderer.h"
#include "text/IArticleSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
// Article rows as the page reads them; the real source is the article database.
class CRowsSource : public IArticleSource
{
public:
    // One database row: the stored subject, whether the article is kept as an .mht page, whether
    // it is one part of a multi-part post, and its attachment names, each ended by '|'.
    struct SRow
    {
        std::string subject;
        bool mht = false;
        bool multiPart = false;
        std::string attachment;
    };
    static SRow Row(std::string subject, bool mht = false, bool multiPart = false,
                    std::string attachment = "")
    {
        return SRow{std::move(subject), mht, multiPart, std::move(attachment)};
    }
    std::map<std::string, SRow> rows;
    std::vector<std::string> thread;
    std::vector<std::pair<std::string, std::string>> threadQueries;

    // operator[] inserts a default row for an unknown number, which gives an empty subject and
    // false flags.
    std::string GetSubject(const std::string& n) override { return rows[n].subject; }
    // Records each subject pair the renderer asks about and returns the scripted thread whatever
    // the query is.
    std::vector<std::string> GetThread(const std::string& subject, const std::string& other) override
    {
        threadQueries.emplace_back(subject, other);
        return thread;
    }
    bool IsMHT(const std::string& n) override { return rows[n].mht; }
    std::string GetAttachment(const std::string& n) override { return rows[n].attachment; }
    bool IsMultiPart(const std::string& n) override { return rows[n].multiPart; }
};

// Builds a stored article with From, Newsgroups, Subject and a fixed Date, a blank line, and the
// body exactly as given, with no dot-stuffing and no end line.
std::string Article(const std::string& subject, const std::string& from, const std::string& body,
                    const std::string& newsgroups = "alt.test")
{
    return "From: " + from + "\r\nNewsgroups: " + newsgroups + "\r\nSubject: " + subject +
           "\r\nDate: Mon, 05 Jun 2006 10:00:00 +0000\r\n\r\n" + body;
}

class ArticleRendererTest : public ::testing::Test
{
protected:
    ArticleRendererTest() : m_root(CTempDir::MakeCurrent)
    {
        const char* previous = std::getenv("TEMP");
        m_hadTemp = previous != nullptr;
        if (previous)
            m_previousTemp = previous;
        ::setenv("TEMP", (m_root / "tmp").c_str(), 1);
        // Writing a placeholder file creates the tmp folder, so it exists before any page is
        // rendered into it.
        CTempDir::WriteFile(m_root / "tmp/.keep", "");
        // The tests later set m_bSyncMode on this same published object, and the renderer sees the
        // change.
        m_flags.Publish();
    }
    ~ArticleRendererTest() override
    {
        if (m_hadTemp)
            ::setenv("TEMP", m_previousTemp.c_str(), 1);
        else
            ::unsetenv("TEMP");
    }
    void Store(const std::string& number, const std::string& text, const std::string& suffix = "")
    {
        CTempDir::WriteFile(m_root / ("news.example/alt.test/" + number + suffix), text);
    }
    // Checks the return code (1 when a page is built, 0 for a missing article in these tests) and
    // reads the page only when one is expected.
    std::string Page(const std::string& number, bool wholeThread, int expected = 1)
    {
        std::string path;
        EXPECT_EQ(
            m_renderer.BuildArticlePage(number, "news.example", "alt.test", wholeThread, path, &m_source),
            expected);
        return expected ? CTempDir::ReadFile(path) : std::string();
    }

    // Declared first, so the temporary root is constructed before the other members and destroyed
    // after them.
    CTempDir m_root;
    CControlFlags m_flags;
    CRowsSource m_source;
    CArticleRenderer m_renderer;
    bool m_hadTemp = false;
    std::string m_previousTemp;
};
} // namespace

// The page head splits the sender into a name and a mailto link. Each group in "a.b,,c.d" becomes
// its own nntp link, with the empty entry skipped. The date is shown as month/day/year.
TEST_F(ArticleRendererTest, PageStructureOfOneArticle)
{
    Store("7", Article("Hello", "joe@example.org (Joe)", "\r\nline one\r\nline two\nline three\r\n\r\n",
                       "a.b,,c.d"));
    m_source.rows["7"] = CRowsSource::Row("Hello", false, false, "PHOTO.JPG|notes.txt|");
    m_source.thread = {"7"};
    const std::string page = Page("7", false);
    const std::string detach = m_root.Path() + "/news.example/alt.test/Detach/";
    const std::string expected =
        "\r\n<html>\r\n\r\n<head>\r\n\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=utf-8\">\r\n\r\n<title>View Article</title>\r\n\r\n</head>\r\n\r\n<body>\r\n"
        "<font face=\"arial\" size=\"2\">Sender: Joe&nbsp;<a "
        "href=\"mailto:joe@example.org\">joe@example.org</a>"
        "<br>Subject: Hello<br>Newsgroups: <a ID=\"nntp\" name=\"nntp\" href=\"nntp://a.b\">a.b</a>&nbsp"
        "<a ID=\"nntp\" name=\"nntp\" href=\"nntp://c.d\">c.d</a>&nbsp<br>Date: " +
        std::string("06/05/2006");
    EXPECT_EQ(page.substr(0, expected.size()), expected);
    // After a CRLF line a '\r' stays before '<br>', while a bare LF gives only '<br>'. The
    // trailing blank lines leave nothing before the attachments, where PHOTO.JPG is inlined as an
    // image and notes.txt is linked.
    EXPECT_NE(page.find("<br><br>line one\r<br>line two<br>line three<img src=\"" + detach +
                        "PHOTO.JPG\"><a href=\"" + detach +
                        "notes.txt\">notes.txt</a></font><hr>\r\n</body>\r\n"
                        "\r\n</html>\r\n"),
              std::string::npos)
        << page;
}

// The subject, sender, body and attachment names must reach the page only in escaped form. The
// loop checks that no raw markup survives, and the finds check the entities used for <, >, &, "
// and '.
TEST_F(ArticleRendererTest, ArticleTextIsEscaped)
{
    Store("9", Article("<script>alert(1)</script> & \"q\"", "\"Eve <b>\" <eve\"onmouseover=x@example.org>",
                       "<img src=x onerror=alert(2)>\r\n<p>'hi'</p>"));
    m_source.rows["9"] = CRowsSource::Row("x", false, false, "a\"b<c>.zip|");
    m_source.thread = {"9"};
    const std::string page = Page("9", false);
    for (const char* raw : {"<script", "<b>", "<img src=x", "<p>", "\"onmouseover", "a\"b", "<c>"})
        EXPECT_EQ(page.find(raw), std::string::npos) << raw;
    EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &quot;q&quot;"), std::string::npos);
    EXPECT_NE(page.find("&#39;hi&#39;"), std::string::npos);
}

TEST_F(ArticleRendererTest, ThreadWithAndWithoutWholeThreadFlag)
{
    Store("1", Article("Hello", "a@example.org", "first"));
    Store("2", Article("Re: Hello", "b@example.org", "second"));
    Store("3", Article("Re: Hello", "c@example.org", "third"));
    m_source.rows["1"] = CRowsSource::Row("Hello");
    m_source.rows["2"] = CRowsSource::Row("Hello");
    m_source.rows["3"] = CRowsSource::Row("Re: Hello");
    m_source.thread = {"1", "2", "3"};

    std::string one = Page("2", false);
    // For article 2 the second query subject is the row subject with a lower-case "re: " in front.
    EXPECT_EQ(m_source.threadQueries.back(), std::make_pair(std::string("Hello"), std::string("re: Hello")));
    EXPECT_NE(one.find("second"), std::string::npos);
    EXPECT_EQ(one.find("first"), std::string::npos);
    // Without the whole-thread flag, only the requested article is shown, followed by a link that
    // carries its number, server and group and points at kThreadLinkAddress.
    EXPECT_NE(one.find("<a ID=\"ViewAll\" Name=\"ViewAll\" ArticleID=\"2\" Server=\"news.example\" "
                       "NewsGroup=\"alt.test\" href=\"" +
                       std::string(CArticleRenderer::kThreadLinkAddress) +
                       "\">Click here to view complete thread.</a></font><br><br>"),
              std::string::npos);

    std::string all = Page("3", true);
    // When the subject already starts with "Re: ", the other form drops that prefix.
    EXPECT_EQ(m_source.threadQueries.back(), std::make_pair(std::string("Re: Hello"), std::string("Hello")));
    EXPECT_EQ(all.find("ViewAll"), std::string::npos);
    const size_t first = all.find("first"), second = all.find("second"), third = all.find("third");
    ASSERT_NE(third, std::string::npos);
    // The whole thread keeps the order GetThread returned, and one rule closes each article.
    EXPECT_TRUE(first < second && second < third);
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n') > 0, true);
    size_t rules = 0;
    for (size_t at = all.find("<hr>"); at != std::string::npos; at = all.find("<hr>", at + 1))
        ++rules;
    EXPECT_EQ(rules, 3u);

    // In sync mode the thread link is left out.
    m_flags.m_bSyncMode = 1;
    EXPECT_EQ(Page("2", false).find("ViewAll"), std::string::npos);
}

TEST_F(ArticleRendererTest, StoredPagesAndMissingArticles)
{
    Store("5", "<html>mime</html>", ".mht");
    m_source.rows["5"] = CRowsSource::Row("Page", true);
    m_source.thread = {"5"};
    std::string path;
    EXPECT_EQ(m_renderer.BuildArticlePage("5", "news.example", "alt.test", false, path, &m_source), 1);
    // An .mht article is not rendered: path points straight at the stored file and no temporary
    // page is written.
    EXPECT_EQ(path, m_root.Path() + "/news.example/alt.test/5.mht");
    EXPECT_FALSE(FileExists(m_root / "tmp/TWTemp_alt.test_5.html"));

    // The .mht article inside a thread: a link to its page in batch mode only.
    Store("6", Article("Re: Page", "b@example.org", "reply"));
    m_source.rows["6"] = CRowsSource::Row("Page");
    m_source.thread = {"5", "6"};
    std::string thread = Page("6", true);
    EXPECT_NE(
        thread.find("<a ID=\"file\" name=\"file\" href=\"" + m_root.Path() +
                    "/news.example/alt.test/5.mht\">Click here to view this article in HTML format</a>"),
        std::string::npos);
    m_flags.m_bSyncMode = 1;
    EXPECT_EQ(Page("6", true).find("Click here to view this article"), std::string::npos);

    m_source.thread = {"8"};
    // A number with no stored file returns 0. With no source at all, the call throws
    // CCustomException instead.
    Page("8", false, 0);
    EXPECT_THROW(m_renderer.BuildArticlePage("8", "news.example", "alt.test", false, path, nullptr),
                 CCustomException);
}

TEST_F(ArticleRendererTest, HeaderBlockAlone)
{
    std::string html;
    // The second argument is the stored page text. When it contains quoted-printable '=3D', the
    // font tag's values carry a '3D' prefix. The block ends with two breaks and never includes the
    // thread link.
    m_renderer.RenderHeaderBlock(
        "From: x@example.org\r\nSubject: S\r\nDate: Mon, 05 Jun 2006 10:00:00 +0000\r\n",
        "<META content=3D\"text/html\">", html);
    EXPECT_EQ(
        html.rfind("<font face=\"3DArial\" size=\"3D2\">Sender: &nbsp;<a href=\"mailto:x@example.org\">", 0),
        0u)
        << html;
    EXPECT_EQ(html.substr(html.size() - 8), "<br><br>");
    EXPECT_EQ(html.find("ViewAll"), std::string::npos);
}

// A multi-part row shows its body only when it has an attachment, and the attachment link then
// follows the body directly.
TEST_F(ArticleRendererTest, MultiPartRowsShowBodyOnlyWithAttachment)
{
    Store("4", Article("big (1/2)", "a@example.org", "part body"));
    m_source.rows["4"] = CRowsSource::Row("big", false, true, "");
    m_source.thread = {"4"};
    EXPECT_EQ(Page("4", false).find("part body"), std::string::npos);
    m_source.rows["4"].attachment = "big.bin|";
    EXPECT_NE(Page("4", false).find("part body<a href="), std::string::npos);
}

TEST_F(ArticleRendererTest, PageShowsTheArticleAsThePosterWroteIt)
{
    // Stored as the server sent it: dot-stuffed, with the end line, a folded encoded subject,
    // an encoded sender and a Latin-1 body without a charset.
    const std::string header = "From: =?ISO-8859-1?Q?J=FCrgen?= <j@example.org>\r\nNewsgroups: alt.test\r\n"
                               "Subject: =?UTF-8?B?w5xiZXIgZGllIEJyw7xja2U=?=\r\n =?UTF-8?Q?_gefaltet?=\r\n"
                               "Date: Mon, 05 Jun 2006 10:00:00 +0000\r\n\r\n";
    Store("5", header + "Gr\xFC\xDF"
                        "e aus K\xF6ln\r\n..a line starting with one dot\r\n.\r\n");
    // The row keeps only the first encoded word, so the decoded subject with its folded
    // continuation shows that the page reads the stored header.
    m_source.rows["5"] = CRowsSource::Row("=?UTF-8?B?w5xiZXIgZGllIEJyw7xja2U=?=");
    m_source.thread = {"5"};
    const std::string page = Page("5", false);
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos);
    EXPECT_NE(page.find("Subject: \xC3\x9C"
                        "ber die Br\xC3\xBC"
                        "cke gefaltet<br>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("Sender: J\xC3\xBCrgen&nbsp;"), std::string::npos) << page;
    // Latin-1 bytes are converted to UTF-8 even though no charset is declared, the doubled dot is
    // unstuffed, and the end line is gone before </font>.
    EXPECT_NE(page.find("Gr\xC3\xBC\xC3\x9F"
                        "e aus K\xC3\xB6ln\r<br>.a line starting with one dot</font><hr>"),
              std::string::npos)
        << page;

    // The block inserted into stored pages of any charset carries references instead.
    std::string block;
    m_renderer.RenderHeaderBlock(header, "", block);
    EXPECT_NE(block.find("Subject: &#220;ber die Br&#252;cke gefaltet<br>"), std::string::npos) << block;
}

TEST_F(ArticleRendererTest, TemporaryPagesAreTheUsersAloneAndFollowNoPlantedLink)
{
    Store("9", Article("Private", "p@example.org", "only mine\r\n"));
    m_source.rows["9"] = CRowsSource::Row("Private");
    m_source.thread = {"9"};
    // Pages are rendered to <TEMP>/TWTemp_<group>_<number>.html.
    const std::string page = m_root / "tmp/TWTemp_alt.test_9.html";
    // A link planted under the page's name is replaced, never written through.
    const std::string target = m_root / "elsewhere.txt";
    CTempDir::WriteFile(target, "untouched");
    ASSERT_EQ(::symlink(target.c_str(), page.c_str()), 0);
    EXPECT_NE(Page("9", false).find("only mine"), std::string::npos);
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(page.c_str(), &info), 0);
    // After rendering, the name is a regular file readable and writable by its owner only, and the
    // link's target is unchanged.
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(CTempDir::ReadFile(target), "untouched");
}
