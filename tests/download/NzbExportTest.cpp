// The sizes an exported NZB lists: the overview's byte count of each article, the
// HEAD's Bytes header for one the overview leaves out, 0 when nothing tells.
#include "support/CFixedPortHosts.h"
#include "support/CNntpTestServer.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"

#include "core/CControlFlags.h"
#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CQueueSink.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"
#include "download/CNzbExport.h"
#include "download/CNzbReader.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace
{
const char* const kHost = "127.0.0.1";
const char* const kGroup = "alt.binaries.test";

std::string OverviewLine(long long number, const std::string& id, const std::string& bytes)
{
    return std::to_string(number) + "\tfile.bin (" + std::to_string(number - 9) +
           "/4)\tposter@example.invalid\tSun, 13 Dec 2026 10:00:00 -0000\t" + id + "\t\t" + bytes + "\t10\t";
}
} // namespace

TEST(NzbExport, SegmentSizesComeFromTheOverviewOrTheHeadAndAreZeroWhenUnknown)
{
    CTempDir root{CTempDir::MakeCurrent | CTempDir::OwnSettings};
    CFirstRunSettings::EnsureAll();
    CEditReg().WriteNumber(CEditReg::AdvancedKey(), "ReceiveTimeout", 5);
    CControlFlags flags;
    flags.Publish();
    CQueueSink sink;
    CRecordingPrompt prompt;
    CNewsSchema::EnsureDataRoot(root.Path());
    {
        // Articles 1, 2 and 4 of the series as the header sync stores them; article 3 without its message-id.
        CAfxDataAccessNNTP store(kHost, kGroup, 1);
        for (long long number : {10, 11, 12, 13})
            store.Execute("insert into Article (ArticleID, Subject, MessageID) values (?, ?, ?)",
                          {static_cast<int64_t>(number), "file.bin (" + std::to_string(number - 9) + "/4)",
                           number == 12 ? std::string() : "<p" + std::to_string(number) + "@x>"});
    }
    CNntpTestServer server;
    server.AddGroup(kGroup, 1, 20);
    // The overview lists articles 1 and 2; article 3 is told by HEAD, article 4 by nothing.
    server.SetOverview({OverviewLine(10, "<p10@x>", "104321"), OverviewLine(11, "<p11@x>", "104400")});
    server.On("HEAD 12", "221 12 <p12@x>\r\nMessage-ID: <p12@x>\r\nBytes: 98765\r\n.\r\n");
    server.On("HEAD 13", "221 13 <p13@x>\r\nMessage-ID: <p13@x>\r\n.\r\n");
    CFixedPortHosts hosts(server.Port());
    CNzbExport exporter(kHost, kGroup, 1, hosts, CEngineContext(sink, prompt, root.Path()));
    std::vector<CNzbWriter::SFile> files = exporter.Collect({10, 11, 12, 13});
    EXPECT_TRUE(exporter.Skipped().empty());
    ASSERT_EQ(files.size(), 1u);

    // Read back as any downloader reads the file.
    const CNzbDocument document = CNzbReader::Parse(CNzbWriter::Write(files));
    ASSERT_EQ(document.files.size(), 1u);
    const struct
    {
        uint64_t number;
        const char* id;
        uint64_t bytes;
    } expected[] = {{1, "p10@x", 104321}, {2, "p11@x", 104400}, {3, "p12@x", 98765}, {4, "p13@x", 0}};
    ASSERT_EQ(document.files[0].segments.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const CNzbSegment& segment = document.files[0].segments[i];
        EXPECT_EQ(segment.number, expected[i].number) << i;
        EXPECT_EQ(segment.messageId, expected[i].id) << i;
        EXPECT_EQ(segment.bytes, expected[i].bytes) << i;
    }
    // One overview command for the four neighbouring rows.
    std::vector<std::string> commands = server.Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "XOVER 10-13"), 1);
}
