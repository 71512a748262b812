#include "support/CRecordingDialog.h"
#include "NntpTestBed.h"

#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"
#include "nntp/CGroupNNTP.h"
#include "nntp/CNNTPError.h"

#include <algorithm>
#include <chrono>
#include <thread>

using Action = CNntpTestServer::EAction;

class CGroupNNTPTest : public NntpTestBed
{
protected:
    CGroupNNTPTest()
    {
        CNewsSchema::EnsureDataRoot(dir.Path());
        // serverId comes from GetHostID, so the host is added before the groups that are filed
        // under it.
        catalogue.AddHost({"127.0.0.1", "", "", "Default", "", ""});
        catalogue.GetHostID("127.0.0.1", serverId);
        for (const char* name : {"alt.old", "alt.kept"})
            catalogue.AddNewsgroup(serverId, name);
        CCategoryOptions options;
        options.name = "Pictures";
        catalogue.AddCategory("127.0.0.1", options);
        catalogue.SubscribeAll("Pictures", {"alt.old", "alt.kept"}, "127.0.0.1");
    }
    // Builds count well-formed LIST lines named alt.g0 up to alt.g(count-1); ListLines(3) gives
    // alt.g0, alt.g1 and alt.g2.
    static std::vector<std::string> ListLines(int count)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i)
            lines.push_back("alt.g" + std::to_string(i) + " 0000000010 0000000001 y");
        return lines;
    }
    // Sorted so that lists taken before and after a run compare equal whatever order the store
    // returns, and so the block test can binary_search it; the order is by text, so alt.g10 comes
    // before alt.g2.
    std::vector<std::string> Stored()
    {
        std::vector<std::string> names = catalogue.ListNewsgroups("127.0.0.1");
        std::sort(names.begin(), names.end());
        return names;
    }

    CAfxDataAccessNNTP catalogue;
    int serverId = 0;
    CRecordingDialog dialog;
};

TEST_F(CGroupNNTPTest, ListReplacesTheOldOneAndKeepsSubscriptions)
{
    std::vector<std::string> lines = ListLines(250);
    lines.push_back("alt.kept 5 1 y");
    lines.push_back(std::string(300, 'x') + ".long.name 5 1 y"); // longer than the old 256-byte buffer
    // A line with a single field: the 252 expected names are the 250 generated ones, alt.kept and
    // the long name, so this line is not stored.
    lines.push_back("no-fields-here");
    server.SetList(lines);
    CGroupNNTP list(hosts, dialog, CEngineContext::Installed());
    EXPECT_EQ(list.RunWorker("127.0.0.1"), 0);
    std::vector<std::string> stored = Stored();
    EXPECT_EQ(stored.size(), 252u);
    EXPECT_TRUE(std::count(stored.begin(), stored.end(), std::string(300, 'x') + ".long.name"));
    // alt.old is not in the new list, so the download drops it and its subscription with it, while
    // alt.kept, listed again, keeps its subscription.
    EXPECT_FALSE(std::count(stored.begin(), stored.end(), "alt.old"));
    EXPECT_EQ(catalogue.ListSubscribedNewsgroups("127.0.0.1", "Pictures"),
              std::vector<std::string>{"alt.kept"});
    // One status per hundred names: 252 names reach 100 and 200 but not 300.
    std::vector<std::string> expected = {"Connecting to 127.0.0.1...",
                                         "Successfully connected to server",
                                         "Getting news group list... Please wait.",
                                         "100 news groups downloaded... Please wait.",
                                         "200 news groups downloaded... Please wait.",
                                         "Restoring subscribed news groups..."};
    EXPECT_EQ(dialog.statuses, expected);
    EXPECT_EQ(dialog.positions, std::vector<int>{0});
    EXPECT_EQ(dialog.okPresses, 1);
    EXPECT_EQ(server.Commands().back(), "QUIT");
}

TEST_F(CGroupNNTPTest, FailedOrCancelledDownloadLeavesTheOldList)
{
    const std::vector<std::string> before = Stored();
    // Each case arranges one failure on the server or on the worker before RunWorker runs, and
    // names the code RunWorker must then return.
    struct Case
    {
        std::string name;
        std::function<void(CNntpTestServer&, CGroupNNTP&)> arrange;
        int result;
    };
    // The cancelled case sets the stop flag before the run starts, and the last case sends a line
    // that never ends, so every way out of the download is tried against the same stored list.
    const Case cases[] = {
        {"refused",
         [](CNntpTestServer& s, CGroupNNTP&) { s.On("list", "502 no list\r\n", Action::Reply, 0, 1); },
         NntpCode::InvalidResponse},
        {"dropped mid-list",
         [](CNntpTestServer& s, CGroupNNTP&)
         { s.On("list", "215 follows\r\nalt.a 1 1 y\r\nalt.b 1", Action::ReplyAndClose, 0, 1); },
         NntpCode::ConnectTerminated},
        {"cancelled", [](CNntpTestServer&, CGroupNNTP& g) { g.StopFlag() = 1; }, NntpCode::Aborted},
        {"a status code that wraps to 215",
         [](CNntpTestServer& s, CGroupNNTP&)
         { s.On("list", "4294967511 list follows\r\nalt.a 1 1 y\r\n.\r\n", Action::Reply, 0, 1); },
         NntpCode::InvalidResponse},
        {"a line that never ends",
         [](CNntpTestServer& s, CGroupNNTP&)
         { s.On("list", "215 follows\r\nalt.a 1 1 y\r\n", Action::ReplyAndDrip, 0, 1); },
         NntpCode::ConnectTerminated},
    };
    // A good ten-name list, so only each case's arrangement makes its run fail.
    server.SetList(ListLines(10));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CGroupNNTP list(hosts, dialog, CEngineContext::Installed());
        c.arrange(server, list);
        EXPECT_EQ(list.RunWorker("127.0.0.1"), c.result);
        // Both the names and the two subscriptions must match the fixture's list after every case,
        // not just the last.
        EXPECT_EQ(Stored(), before);
        EXPECT_EQ(catalogue.ListSubscribedNewsgroups("127.0.0.1", "Pictures").size(), 2u);
    }
}

// A server that sends a byte within each receive time-out never lets the read time out.
TEST_F(CGroupNNTPTest, AStopEndsASlowDripList)
{
    const std::vector<std::string> before = Stored();
    // The third value is the number of connection attempts, as the connection tests show: 0 makes
    // no connection and 2 makes two.
    SetTimeouts(5, 30, 1);
    server.On("list", "215 follows\r\nalt.a 1 1 y\r\nalt.b 1", Action::ReplyAndDrip, 50, 1);
    CGroupNNTP list(hosts, dialog, CEngineContext::Installed());
    // Polls every 20 ms until LIST has been sent, then waits 300 ms more so the stop lands while
    // the dripping reply is being read, not before the command.
    std::thread stopper(
        [&]
        {
            for (auto sent = server.Commands(); std::find(sent.begin(), sent.end(), "LIST") == sent.end();
                 sent = server.Commands())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            list.StopFlag() = 1;
        });
    // The drip keeps the read from timing out, so only the stop ends the run; the thread is joined
    // after RunWorker returns, while list is still alive for the lambda that refers to it.
    EXPECT_EQ(list.RunWorker("127.0.0.1"), NntpCode::Aborted);
    stopper.join();
    EXPECT_EQ(Stored(), before);
}

TEST_F(CGroupNNTPTest, ConnectionFailureIsShownAndClosesTheDialog)
{
    server.SetGreeting("502 not you");
    CGroupNNTP list(hosts, dialog, CEngineContext::Installed());
    EXPECT_EQ(list.RunWorker("127.0.0.1"), NntpCode::ConnectRejected);
    // A 502 greeting: the one warning joins the host and the rejection text, the dialog is still
    // closed once, and the fixture's two names stay.
    EXPECT_EQ(dialog.warnings,
              std::vector<std::string>{"Failed to connect to 127.0.0.1 The connection was rejected."});
    EXPECT_EQ(dialog.okPresses, 1);
    EXPECT_EQ(Stored().size(), 2u);
}

TEST_F(CGroupNNTPTest, EmptyHostSkipsTheDownload)
{
    CGroupNNTP list(hosts, dialog, CEngineContext::Installed());
    // An empty host returns 0 without opening any connection, and the dialog is still closed.
    EXPECT_EQ(list.RunWorker(""), 0);
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(Stored().size(), 2u);
    EXPECT_EQ(dialog.okPresses, 1);
}

TEST_F(CGroupNNTPTest, ALongListIsStagedInBlocksAndStoredWhole)
{
    // Two full blocks and seven names more, so the last block is partial; looking up the last
    // name, alt.g(count-1), shows that the partial block was stored.
    const int count = CGroupNNTP::NamesPerBlock * 2 + 7;
    server.SetList(ListLines(count));
    CGroupNNTP list(hosts, dialog, CEngineContext::Installed());
    EXPECT_EQ(list.RunWorker("127.0.0.1"), 0);
    EXPECT_EQ(list.GroupCounter(), count);
    std::vector<std::string> stored = Stored();
    ASSERT_EQ(stored.size(), static_cast<size_t>(count));
    EXPECT_TRUE(std::binary_search(stored.begin(), stored.end(), "alt.g" + std::to_string(count - 1)));
    // A second download replaces, not adds.
    CGroupNNTP again(hosts, dialog, CEngineContext::Installed());
    // The same list again leaves count names, not twice as many.
    EXPECT_EQ(again.RunWorker("127.0.0.1"), 0);
    EXPECT_EQ(Stored().size(), static_cast<size_t>(count));
}
