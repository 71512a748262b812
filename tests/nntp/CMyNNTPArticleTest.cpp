#include "NntpTestBed.h"

#include "core/CControlFlags.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "nntp/CMyNNTP.h"
#include "nntp/CNNTPError.h"

using Action = CNntpTestServer::EAction;

namespace
{
const std::string Article = "From: a@b.c\r\nSubject: hello\r\n\r\nbody line\r\n";
} // namespace

class CMyNNTPArticleTest : public NntpTestBed
{
protected:
    void SetUp() override
    {
        server.AddArticle(1, Article);
        int failed = 0;
        ASSERT_EQ(session.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), 0);
    }
    void TearDown() override { session.Quit(); }
    std::string Temp() const { return dir / "article.tmp"; }

    CMyNNTP session{hosts, CEngineContext::Installed()};
    std::string text;
};

TEST_F(CMyNNTPArticleTest, WholeArticleWithEndLine)
{
    EXPECT_EQ(session.FetchArticleText(text, 1, Temp()), 0);
    EXPECT_EQ(text, Article + ".\r\n");
    EXPECT_EQ(session.LastArticleStatus(), 220);
    EXPECT_EQ(CTempDir::ReadFile(Temp()), text);
    EXPECT_EQ(server.Commands().back(), "ARTICLE 1");
}

TEST_F(CMyNNTPArticleTest, NegativeAnswersAndBadParameters)
{
    EXPECT_EQ(session.FetchArticleText(text, 2, Temp()), NntpCode::InvalidResponse);
    EXPECT_EQ(session.LastArticleStatus(), 423);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(session.NGetArticle("", Temp()), NntpCode::InvalidParameter);
    EXPECT_EQ(session.NGetArticle("1", dir / "missing/folder/file"), NntpCode::DataSourceOpen);
    // The connection is still usable after each of them.
    EXPECT_EQ(session.FetchArticleText(text, 1, Temp()), 0);
}

TEST_F(CMyNNTPArticleTest, ABodyBeyondTheLimitIsReadOffAndDropped)
{
    EXPECT_EQ(session.MaxArticleBytes(), uint64_t{64} << 20); // the default without a setting
    std::string big = "Subject: big\r\n\r\n";
    for (int i = 0; i < 200; ++i)
        big += std::string(70, 'a' + i % 26) + "\r\n";
    server.AddArticle(5, big);
    session.SetMaxArticleBytes(4096);
    EXPECT_EQ(session.FetchArticleText(text, 5, Temp()), NntpCode::ArticleTooLarge);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(FileExists(Temp()));
    EXPECT_TRUE(Logged(
        "Article 5 is larger than the limit of 4096 bytes (setting MaxArticleMegabytes); it was read off and "
        "dropped."));
    // The rest was read off: the next article comes in step.
    EXPECT_EQ(session.FetchArticleText(text, 1, Temp()), 0);
    EXPECT_EQ(text, Article + ".\r\n");
}

TEST_F(CMyNNTPArticleTest, EndLineIsOnlyAWholeLine)
{
    // A long line whose tail is "." must not end the article early.
    std::string longLine = std::string(4095, 'x') + ".\r\n";
    std::string body = "Subject: long\r\n\r\n" + longLine + "..stuffed\r\nlast\r\n";
    server.AddArticle(7, body);
    EXPECT_EQ(session.FetchArticleText(text, 7, Temp()), 0);
    EXPECT_EQ(text, body + ".\r\n");
}

TEST_F(CMyNNTPArticleTest, ConnectionDroppedMidArticle)
{
    server.On("article 9", "220 9 <9@test>\r\nSubject: cut\r\n\r\nhalf a li", Action::ReplyAndClose);
    EXPECT_EQ(session.FetchArticleText(text, 9, Temp()), NntpCode::ConnectTerminated);
    EXPECT_TRUE(text.empty());
    EXPECT_FALSE(session.IsConnected());
}

TEST_F(CMyNNTPArticleTest, StatusLineThatNeverComes)
{
    server.On("article 9", "", Action::ReplyAndStall, 10000);
    EXPECT_EQ(session.FetchArticleText(text, 9, Temp()), NntpCode::ConnectTerminated);
}

// The body receiver's wait is a fixed 20 seconds per line.
TEST_F(CMyNNTPArticleTest, ServerThatNeverSendsTheEndLine)
{
    server.On("article 9", "220 9 <9@test>\r\nSubject: stall\r\n\r\nno end\r\n", Action::ReplyAndStall,
              30000);
    EXPECT_EQ(session.FetchArticleText(text, 9, Temp()), NntpCode::TimedOut);
}

TEST_F(CMyNNTPArticleTest, LineProgressInSynchronizationMode)
{
    CControlFlags flags;
    flags.Publish();
    flags.m_bSyncMode = 1;
    session.BeginArticleProgress(4);
    EXPECT_EQ(session.FetchArticleText(text, 1, Temp()), 0);
    // Posted as latest values, never sent: a window keeps only the last of a burst,
    // this queue keeps them all.
    std::vector<float> percents;
    for (const CWindowMessage& message : sink.Take())
        if (message.id == Msg::UWM_UPDATE_SCREEN && message.percent && message.text && message.text->empty())
            percents.push_back(*message.percent);
    std::vector<float> expected = {0, 25, 50, 75, 100, 125};
    EXPECT_EQ(percents, expected);
}

TEST_F(CMyNNTPArticleTest, AbortAfterCompleteTransferLeavesTextEmpty)
{
    CControlFlags flags;
    flags.Publish();
    flags.m_bSyncMode = 1;
    // The user presses Stop as the fifth line's progress is reported; the fifth
    // line is the end line, so the transfer is complete when it arrives.
    struct CStoppingSink : CQueueSink
    {
        CControlFlags* flags = nullptr;
        int lines = 0;
        void PostLatest(CWindowMessage message) override
        {
            if (message.id == Msg::UWM_UPDATE_SCREEN && ++lines == 5)
                flags->m_bIsReceiveAborted = 1;
            CQueueSink::PostLatest(std::move(message));
        }
    } stopping;
    stopping.flags = &flags;
    // The progress goes to the session's own sink.
    CMyNNTP stopped(hosts, CEngineContext(stopping, prompt, GetDataRoot()));
    int failed = 0;
    ASSERT_EQ(stopped.OpenNNTPConnection("127.0.0.1", "local.test", 1, failed), 0);
    EXPECT_EQ(stopped.FetchArticleText(text, 1, Temp()), NntpCode::Aborted);
    EXPECT_TRUE(text.empty());
    flags.m_bIsReceiveAborted = 0;
}
