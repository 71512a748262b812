/*
 * Runs four articles through the pipeline, then has CArticleRenderer build HTML pages from them
 * through CArticleSourceNNTP for this host and group. BuildArticlePage returns 1 and sets path to
 * the page it produced, or returns 0 for an article it does not know.
 */
#include "PipelineFixture.h"
#include "db/CArticleSourceNNTP.h"
#include "text/CArticleRenderer.h"

using ArticlePage = PipelineFixture;

// Articles stored by the pipeline, shown through the article database.
TEST_F(ArticlePage, ThreadPageFromStoredArticles)
{
    Deliver("text.art", "1");
    Deliver("reply.art", "2");
    Deliver("uu.art", "3");
    Deliver("html.art", "4");
    Run({"1", "2", "3", "4"});

    CArticleSourceNNTP source(kHost, kGroup, 0);
    CArticleRenderer renderer;
    std::string path;
    // With the fourth argument true, the page for article 2 shows its whole thread: the original
    // before the reply, with the text HTML-escaped and quoted lines kept.
    ASSERT_EQ(renderer.BuildArticlePage("2", kHost, kGroup, true, path, &source), 1);
    EXPECT_EQ(path, m_root / "tmp/TWTemp_alt.test_2.html");
    const std::string page = CTempDir::ReadFile(path);
    const size_t first = page.find("Hi all,");
    const size_t reply = page.find("Hello to you");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, reply);
    EXPECT_NE(page.find("second &lt;b&gt;line&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    EXPECT_NE(page.find("&gt; Hi all"), std::string::npos);
    EXPECT_NE(page.find("<a ID=\"nntp\" name=\"nntp\" href=\"nntp://alt.test\">alt.test</a>&nbsp"),
              std::string::npos);

    // One article of the thread, with the link to the rest.
    ASSERT_EQ(renderer.BuildArticlePage("1", kHost, kGroup, false, path, &source), 1);
    // Without the thread flag, only the one article is shown, followed by a link to the rest of
    // its thread.
    EXPECT_NE(CTempDir::ReadFile(path).find("Click here to view complete thread."), std::string::npos);

    ASSERT_EQ(renderer.BuildArticlePage("3", kHost, kGroup, false, path, &source), 1);
    EXPECT_NE(CTempDir::ReadFile(path).find("<img src=\"" + Detach() + "/photo.jpg\">"), std::string::npos);

    // A lone page article is shown from its own file.
    ASSERT_EQ(renderer.BuildArticlePage("4", kHost, kGroup, false, path, &source), 1);
    // An HTML article already has its own .mht page, so path points at that file and not into the
    // tmp folder.
    EXPECT_EQ(path, Article("4") + ".mht");
    EXPECT_EQ(renderer.BuildArticlePage("99", kHost, kGroup, false, path, &source), 0);
}
