// The Post command's checks and the posting thread against the scripted server.
#include "NntpTestBed.h"
#include "core/CEditReg.h"
#include "nntp/CPostCommand.h"
#include "nntp/CPostingEngine.h"

#include <atomic>
#include <filesystem>
#include <thread>

namespace
{
// Answers every question Yes, records warnings.
class CYesPrompt : public IPrompt
{
public:
    // Warnings can arrive from the posting thread, so pushes are serialised by the mutex.
    void Warning(const std::string& text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        warnings.push_back(text);
    }
    EAnswer Ask(const std::string&, const std::string&, EButtons) override { return EAnswer::Yes; }
    std::vector<std::string> warnings;

private:
    std::mutex m_mutex;
};

class PostingEngineTest : public NntpTestBed
{
protected:
    PostingEngineTest()
    {
        CEditReg settings;
        settings.WriteText(CEditReg::UserKey(), "FromEMailAddress", "me@example.com");
        settings.WriteText(CEditReg::UserKey(), "ReplyToEMailAddress", "");
        // The size cases of the post command depend on this split limit: two 300,000-byte files
        // together exceed it, and a 1,200,000-byte file is split into four parts.
        settings.WriteNumber(CEditReg::UserKey(), "SplitSize", 500);
        engine.SetRetryWait(10);
    }

    std::unique_ptr<CPostData> Item(const std::string& subject)
    {
        auto item = std::make_unique<CPostData>();
        item->host = "127.0.0.1";
        item->newsgroups = "local.test";
        item->subject = subject;
        item->body = "body";
        return item;
    }

    // Start launches the posting thread and Join waits for it to end, so each test reads the queue
    // and warnings only after the thread is done with them.
    void RunThread()
    {
        engine.Start();
        engine.Join();
    }

    CPostQueue queue;
    CMailFacade mail;
    std::vector<unsigned> counts;
    CPostingEngine engine{queue,
                          hosts,
                          [] { return std::string("127.0.0.1"); },
                          [this](unsigned count) { counts.push_back(count); },
                          mail,
                          CEngineContext::Installed()};
};

// Treats any group list containing "bogus" as invalid and reports alt.bogus as the unknown group.
bool AllKnown(const std::string&, const std::string& groups, std::string& unknown)
{
    if (groups.find("bogus") == std::string::npos)
        return true;
    unknown = "alt.bogus";
    return false;
}
} // namespace

TEST_F(PostingEngineTest, PostCommandChecksEndTheCommandBeforeAnythingIsQueued)
{
    CTempDir::WriteFile(dir / "a.bin", std::string(300000, 'a'));
    CTempDir::WriteFile(dir / "b.bin", std::string(300000, 'b'));
    struct Case
    {
        CPostFields fields;
        std::string warning;
    };
    // Each case fails a different check. The empty subject in the last case raises a question, and
    // the recording prompt's No adds no warning.
    const Case cases[] = {
        {{"127.0.0.1", "  ", "", "s", "b", {}}, "News group(s) required."},
        {{"127.0.0.1", "alt.ok alt.bogus", "", "s", "b", {}}, "alt.bogus is not a valid news group."},
        {{"127.0.0.1", "alt.ok", "", "s", "b", {dir / "a.bin", dir / "b.bin"}},
         "The total size of attached files cannot exceed max. split size.\nYou can attach only one file at a "
         "time if you want to post a huge file."},
        {{"127.0.0.1", "alt.ok", "", "s", "b", {dir / "missing.bin"}},
         "Cannot read the attached file " + (dir / "missing.bin") + "."},
        {{"127.0.0.1", "alt.ok", "", "s\r\nApproved: yes", "b", {}},
         "The subject must not contain a line break."},
        {{"127.0.0.1", "alt.ok", "", "", "b", {}}, ""}, // the question, answered No
    };
    CPostCommand command(queue, nullptr, CEngineContext::Installed(), &AllKnown);
    for (const Case& c : cases)
    {
        // The prompt keeps warnings across cases, so each case compares against the count taken
        // before its call.
        const size_t before = prompt.Warnings().size();
        EXPECT_FALSE(command.OnPost(c.fields)) << c.warning;
        const auto warnings = prompt.Warnings();
        if (c.warning.empty())
            EXPECT_EQ(warnings.size(), before);
        else
            EXPECT_EQ(warnings.back(), c.warning);
    }
    // No rejected case may leave anything queued.
    EXPECT_TRUE(queue.Empty());
}

TEST_F(PostingEngineTest, PostCommandQueuesSingleAndMultiPartPosts)
{
    CYesPrompt yes;
    // With this prompt answering Yes, the empty subject and body of the first post do not stop it.
    CScopedSeams answers(&sink, &yes);
    CTempDir::WriteFile(dir / "small.bin", std::string(1000, 's'));
    CTempDir::WriteFile(dir / "big.bin", std::string(1200000, 'B'));
    CPostCommand command(queue, nullptr, CEngineContext::Installed(), &AllKnown);

    // The spaces around host and group are trimmed, as the queued item shows.
    ASSERT_TRUE(command.OnPost({" 127.0.0.1 ", " alt.ok ", "", "", "", {dir / "small.bin"}}));
    ASSERT_TRUE(command.OnPost({"127.0.0.1", "alt.ok", "", "big", "b", {dir / "big.bin"}}));
    ASSERT_EQ(queue.Size(), 2u);
    const CPostData* single = queue.Front();
    EXPECT_EQ(single->multiPart, 0);
    EXPECT_EQ(single->host, "127.0.0.1");
    EXPECT_EQ(single->newsgroups, "alt.ok");
    queue.RemoveFront();
    const CPostData* multi = queue.Front();
    EXPECT_EQ(multi->multiPart, 1);
    // 1,200,000 bytes exceed the split size, so the file is encoded into PostFolder as big.bin.uu
    // and cut into four parts, leaving the part counter at 4.
    EXPECT_EQ(multi->parts.size(), 4u);
    EXPECT_EQ(multi->attachments.size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(CPostCommand::PostFolder() + "/big.bin.uu"));
    EXPECT_EQ(command.PartCounter(), 4u);
    EXPECT_TRUE(yes.warnings.empty());
}

TEST_F(PostingEngineTest, RefusalsEndTheItemWithTheCodesText)
{
    struct Case
    {
        std::string reply;
        std::string warning;
    };
    const Case cases[] = {
        {"440 posting not allowed\r\n", "CPostArticleForm::ThreadProc\nPosting rejected by server\nThe "
                                        "server said: 440 posting not allowed"},
        {"441 437 No colon-space in \"Subject\" header\r\n",
         "CPostArticleForm::ThreadProc\nBad article, posting rejected by server\n"
         "The server said: 441 437 No colon-space in \"Subject\" header"},
    };
    for (const Case& c : cases)
    {
        // Scripts the server's answer to POST with this case's refusal code.
        server.On("POST", c.reply, CNntpTestServer::EAction::Reply, 0, 1);
        queue.Append(Item("refused"));
        RunThread();
        ASSERT_FALSE(prompt.Warnings().empty());
        EXPECT_EQ(prompt.Warnings().back(), c.warning);
    }
    // Refused items leave the queue and count as failed, not posted.
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(engine.FailedItems(), 2u);
    EXPECT_EQ(engine.PostedItems(), 0u);
    // No log line may report a success.
    for (const std::string& line : LogLines())
        EXPECT_EQ(line.find("succeeded"), std::string::npos) << line;
}

TEST_F(PostingEngineTest, ADroppedConnectionFailsTheItemAndKeepsTheRestQueued)
{
    // The server accepts POST with 340 and then closes the connection, so sending the article
    // fails partway.
    server.On("POST", "340 send it\r\n", CNntpTestServer::EAction::ReplyAndClose, 0, 1);
    queue.Append(Item("first"));
    queue.Append(Item("second"));
    queue.Append(Item("third"));
    RunThread();
    // The first item fails with the thread's warning. Opening a connection for the rest then fails
    // and ends the thread, leaving second and third queued.
    EXPECT_EQ(queue.Size(), 2u);
    EXPECT_EQ(queue.Front()->subject, "second");
    EXPECT_EQ(engine.PostedItems(), 0u);
    // The first count reported is the queue length at start, three.
    EXPECT_EQ(counts.front(), 3u);
    const auto warnings = prompt.Warnings();
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].rfind("CPostArticleForm::ThreadProc\n", 0), 0u) << warnings[0];
    EXPECT_EQ(warnings[1], "Opening connection to news server failed.");
}

TEST_F(PostingEngineTest, NoConnectionLeavesTheQueueAsItWas)
{
    // One-second timeouts with two retries against a port where nothing listens.
    SetTimeouts(1, 1, 2);
    Host().port = 1; // nothing listens there
    queue.Append(Item("waiting"));
    RunThread();
    EXPECT_EQ(queue.Size(), 1u);
    // All attempts together produce a single warning, and the item stays queued.
    EXPECT_EQ(prompt.Warnings(), std::vector<std::string>{"Opening connection to news server failed."});
    EXPECT_FALSE(engine.Running());
}

TEST_F(PostingEngineTest, NoFromAddressIsRefusedBeforeConnectingAndNamesTheSetting)
{
    // Both an empty address and one of spaces only are refused.
    for (const char* from : {"", "  "})
    {
        CEditReg().WriteText(CEditReg::UserKey(), "FromEMailAddress", from);
        queue.Append(Item("anonymous"));
        RunThread();
        EXPECT_EQ(prompt.Warnings().back(), CPostingEngine::NoFromAddressText);
        EXPECT_FALSE(engine.Running());
    }
    EXPECT_NE(std::string(CPostingEngine::NoFromAddressText).find("FromEMailAddress"), std::string::npos);
    EXPECT_TRUE(server.Commands().empty()); // never connected
    // The item from each round stays queued, so two remain.
    EXPECT_EQ(queue.Size(), 2u);
    EXPECT_EQ(engine.PostedItems(), 0u);
}

TEST_F(PostingEngineTest, ItemsWithoutNewsgroupsOrHostAreNotPosted)
{
    auto noGroups = Item("a");
    noGroups->newsgroups.clear();
    auto noHost = Item("b");
    noHost->host.clear();
    // PostOne refuses each item and gives each its own warning.
    EXPECT_FALSE(engine.PostOne(*noGroups, true));
    EXPECT_FALSE(engine.PostOne(*noHost, true));
    EXPECT_EQ(prompt.Warnings(), (std::vector<std::string>{"You neeed to select news group",
                                                           "You need to specify the news server."}));
}

TEST_F(PostingEngineTest, MailCopyGoesToTheMailProgramWithRecipientsAfterDoubleDash)
{
    const std::string script = dir / "sendmail.sh";
    const std::string captured = dir / "mail.txt";
    // The script takes the mail program's place: it writes its arguments to mail.txt.args and the
    // message from standard input to mail.txt.
    CTempDir::WriteFile(script,
                        "#!/bin/sh\necho \"$@\" > '" + captured + ".args'\ncat > '" + captured + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms(0755));
    // TARNWICK_SENDMAIL selects the program that SendMailCopy runs.
    setenv("TARNWICK_SENDMAIL", script.c_str(), 1);
    auto item = Item("copy");
    item->recipients = "a@example.com; b@example.com";
    EXPECT_EQ(engine.SendMailCopy(*item), 1);
    // Semicolon-separated recipients are passed after "--", so none can be read as an option.
    EXPECT_EQ(CTempDir::ReadFile(captured + ".args"), "-oi -- a@example.com b@example.com\n");
    const std::string mailText = CTempDir::ReadFile(captured);
    EXPECT_NE(mailText.find("To: a@example.com, b@example.com\r\nSubject: copy\r\n"), std::string::npos);

    item->recipients = "-oQ/tmp/evil@example.com";
    // A recipient starting with a dash is refused: SendMailCopy returns 0 and warns.
    EXPECT_EQ(engine.SendMailCopy(*item), 0);
    EXPECT_EQ(prompt.Warnings().back(), "Failed to send a message");
    unsetenv("TARNWICK_SENDMAIL");

    item->recipients.clear();
    // With no recipients, SendMailCopy still returns 1.
    EXPECT_EQ(engine.SendMailCopy(*item), 1);
}

TEST(PostQueue, AppendsAndRemovalsFromTwoThreadsLoseNothing)
{
    CPostQueue queue;
    constexpr int Items = 2000;
    std::thread producer(
        [&]
        {
            for (int i = 0; i < Items; ++i)
            {
                auto item = std::make_unique<CPostData>();
                item->subject = std::to_string(i);
                queue.Append(std::move(item));
            }
        });
    int expected = 0;
    // The consumer spins on Front until an item appears, and items must come out in the order they
    // were appended.
    while (expected < Items)
    {
        if (CPostData* front = queue.Front())
        {
            ASSERT_EQ(front->subject, std::to_string(expected));
            queue.RemoveFront();
            ++expected;
        }
    }
    producer.join();
    // Every appended item was removed exactly once.
    EXPECT_TRUE(queue.Empty());
}
