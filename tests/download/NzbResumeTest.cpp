// A stopped NZB import resumes: importing the same document again asks only for
// the segments the first run did not store, and the file comes out whole.
#include "DecoderFixtures.h"
#include "support/CNntpTestServer.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"

#include "core/CControlFlags.h"
#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CQueueSink.h"
#include "download/CNzbImport.h"
#include "nntp/IHostSource.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

namespace
{
class COneHost : public IHostSource
{
public:
    std::optional<CHostRecord> FindHost(const std::string& host) override
    {
        CHostRecord record;
        record.host = host;
        record.port = port;
        return record;
    }
    int port = 0;
};

size_t ArticleCommands(const CNntpTestServer& server)
{
    std::vector<std::string> commands = server.Commands();
    return static_cast<size_t>(std::count_if(
        commands.begin(), commands.end(), [](const std::string& c) { return c.rfind("ARTICLE ", 0) == 0; }));
}
} // namespace

TEST(NzbResume, AStoppedImportFetchesOnlyWhatItLackedWhenImportedAgain)
{
    CTempDir root{CTempDir::MakeCurrent | CTempDir::OwnSettings};
    CFirstRunSettings::EnsureAll();
    CEditReg().WriteNumber(CEditReg::AdvancedKey(), "ReceiveTimeout", 5);
    CControlFlags flags;
    flags.Publish();
    CQueueSink sink;
    CRecordingPrompt prompt;
    const CEngineContext context(sink, prompt, root.Path());

    // The three yEnc parts of the series fixture (a real encoder's), one segment each,
    // on two servers: the first run's, whose pipelined requests may outlive the stop,
    // and the second run's, which sees nothing but what that run asks.
    CNntpTestServer server;
    CNntpTestServer again;
    CNzbDocument document;
    CNzbFile& file = document.files.emplace_back();
    file.name = "series.bin";
    for (uint64_t n = 1; n <= 3; ++n)
    {
        const std::string id = "part" + std::to_string(n) + ".resume@example.invalid";
        file.segments.push_back({n, 0, id});
        for (CNntpTestServer* holder : {&server, &again})
            holder->AddArticleById("<" + id + ">", ReadFixture("multi/article" + std::to_string(n) + ".txt"));
    }
    COneHost hosts;
    hosts.port = server.Port();
    CNzbImport::SOptions options;
    options.servers = {"127.0.0.1"};
    options.folder = root / "nzb/series";
    options.name = "series";

    // The stop comes as the window's Stop would: the abort flag, once a segment is stored.
    CNzbImport first(document, options, hosts, context);
    first.SetProgress(
        [&flags](const CNzbFetcher::SProgress& progress)
        {
            if (progress.segmentsDone >= 1)
                flags.m_bIsReceiveAborted = 1;
        });
    std::vector<CNzbImport::SFileReport> stopped = first.Run();
    EXPECT_TRUE(first.Stopped());
    bool allGood = true;
    std::vector<std::string> summary = first.Summary(stopped, allGood);
    EXPECT_FALSE(allGood);
    EXPECT_NE(std::find(summary.begin(), summary.end(), "stopped; importing the file again resumes"),
              summary.end());
    EXPECT_FALSE(std::filesystem::exists(root / "nzb/series/series.bin"));

    flags.m_bIsReceiveAborted = 0;
    hosts.port = again.Port();
    CNzbImport second(document, options, hosts, context);
    // Its first progress report counts the segments found stored.
    std::optional<uint64_t> kept;
    second.SetProgress(
        [&kept](const CNzbFetcher::SProgress& progress)
        {
            if (!kept)
                kept = progress.segmentsDone;
        });
    std::vector<CNzbImport::SFileReport> resumed = second.Run();
    EXPECT_FALSE(second.Stopped());
    ASSERT_EQ(resumed.size(), 1u);
    EXPECT_TRUE(resumed[0].Good()) << (resumed[0].problems.empty() ? "" : resumed[0].problems[0]);
    EXPECT_EQ(CTempDir::ReadFile(root / "nzb/series/series.bin"), ReadFixture("multi.bin"));
    // What the first run stored is not asked again; only the rest is.
    ASSERT_TRUE(kept.has_value());
    EXPECT_GE(*kept, 1u);
    EXPECT_LT(*kept, 3u);
    EXPECT_EQ(ArticleCommands(again), 3 - *kept);
}
