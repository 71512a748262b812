/*
 * Exercises CNNTPHeader, which asks the server for a group's overview lines with XOVER and stores
 * each usable line as a row of the group's Article table. The fixture fixes the time zone, creates
 * the data root and the host record. Sync runs GetHeaderThread on a new header, keeps the last
 * XOVER command sent in lastRange, and quits; Rows reads the stored ID, subject, reply flag and
 * thread count back in article order. The tests cover subject and reply parsing, thread counts
 * within and across storage blocks, senders and dates, new-only ranges, progress, malformed and
 * cut lines, stops and a failing database.
 */
#include "NntpTestBed.h"
#include "support/CRecordingDialog.h"

#include "db/CAfxDataAccessNNTP.h"
#include "db/CDbTransaction.h"
#include "db/CNewsSchema.h"
#include "nntp/CNNTPError.h"
#include "nntp/CNNTPHeader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>

using Action = CNntpTestServer::EAction;

namespace
{
std::string Overview(long long number, const std::string& subject,
                     const std::string& from = "Ann <ann@x.org>",
                     const std::string& date = "Thu, 10 Dec 2026 10:00:00 +0000")
{
    return std::to_string(number) + "\t" + subject + "\t" + from + "\t" + date + "\t<" +
           std::to_string(number) + "@x>\t\t1234\t17\tXref: x";
}
} // namespace

class CNNTPHeaderTest : public NntpTestBed
{
protected:
    CNNTPHeaderTest()
    {
        // Fixes the process time zone to UTC so that converting the overview dates does not depend
        // on the zone of the machine running the tests.
        setenv("TZ", "UTC", 1);
        CNewsSchema::EnsureDataRoot(dir.Path());
        CAfxDataAccessNNTP catalogue;
        catalogue.AddHost({"127.0.0.1", "", "", "Default", "", ""});
    }
    // newOnly is passed on to GetHeaderThread; lastRange stays empty when the server received no
    // command at all.
    void Sync(bool newOnly)
    {
        CNNTPHeader header(hosts, dialog, CEngineContext::Installed());
        header.GetHeaderThread("127.0.0.1", "local.test", newOnly);
        lastRange = server.Commands().empty() ? "" : LastXover();
        header.Quit();
    }
    // Walks the server's commands from the newest back and returns the latest one starting with
    // xover, or an empty string when none was sent.
    std::string LastXover()
    {
        for (auto commands = server.Commands(); !commands.empty(); commands.pop_back())
            if (commands.back().rfind("xover", 0) == 0)
                return commands.back();
        return {};
    }
    // re and threads hold the Re and ThreadCount columns of one stored article.
    struct Row
    {
        long long id;
        std::string subject;
        int re;
        int threads;
    };
    std::vector<Row> Rows()
    {
        // Opens the host's store for local.test; rows come back in ArticleID order, so in a group
        // with no gaps rows[i] is article i + 1.
        CAfxDataAccessNNTP store("127.0.0.1", "local.test", 1);
        std::vector<Row> rows;
        for (store.Query("select * from Article order by ArticleID"); !store.AtEnd();
             store.Recordset().MoveNext())
            rows.push_back({store.Recordset().GetInt("ArticleID"), store.Recordset().GetString("Subject"),
                            store.Recordset().GetInt("Re"), store.Recordset().GetInt("ThreadCount")});
        store.CloseRecordset();
        return rows;
    }

    CRecordingDialog dialog;
    std::string lastRange;
};

TEST_F(CNNTPHeaderTest, RowsRepliesAndThreadCounts)
{
    server.AddGroup("local.test", 1, 6);
    // Seven lines: six good ones with different reply prefixes and one with only four fields,
    // which is not stored, giving six rows.
    server.SetOverview({Overview(1, "Hello"), Overview(2, "Re: Hello"), Overview(3, "re: Hello"),
                        Overview(4, "RE: Hello"), Overview(5, "Re:Hello"), Overview(6, "Re: it's"),
                        "7\ttoo\tfew\tfields"});
    Sync(false);
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].subject, "Hello");
    EXPECT_EQ(rows[0].threads, 3);
    // Re: followed by a space is taken off: Re: Hello is stored as Hello with re 1, while RE:
    // Hello and Re:Hello are kept whole, RE: Hello with re 0; articles 1 and 3 both get a thread
    // count of 3.
    EXPECT_EQ(rows[1].subject, "Hello");
    EXPECT_EQ(rows[1].re, 1);
    EXPECT_EQ(rows[2].threads, 3);
    EXPECT_EQ(rows[3].subject, "RE: Hello");
    EXPECT_EQ(rows[3].re, 0);
    EXPECT_EQ(rows[4].subject, "Re:Hello");
    // The apostrophe in it's survives storage, and that reply's thread counts 1.
    EXPECT_EQ(rows[5].subject, "it's");
    EXPECT_EQ(rows[5].threads, 1);
    // A full sync asks for the server's whole range, 1-6.
    EXPECT_EQ(lastRange, "xover 1-6");
    EXPECT_EQ(dialog.okPresses, 1);
    // The fresh connection's GROUP answer serves the range: it is not asked twice.
    EXPECT_EQ(CountPrefix("group "), 1u);

    CAfxDataAccessNNTP store("127.0.0.1", "local.test", 1);
    store.Query("select * from Article where ArticleID = 1");
    EXPECT_EQ(store.Recordset().GetString("Sender"), "Ann");
    EXPECT_EQ(store.Recordset().GetString("SenderEMail"), "ann@x.org");
    EXPECT_EQ(store.Recordset().GetString("Distribution"), "<1@x>");
    EXPECT_EQ(store.Recordset().GetInt("LineCount"), 17);
    EXPECT_EQ(store.Recordset().GetString("ArticleDate"), "2026-12-10 10:00:00");
}

// Thread counts are stored once per subject and block, with the values that
// storing them after every reply gives: a post that follows the last reply of
// its thread keeps the default, and a thread across two blocks counts all.
TEST_F(CNNTPHeaderTest, ThreadCountsAcrossOrderAndBlocks)
{
    // Two storage blocks: one full block and five articles more.
    const long long last = CNNTPHeader::LinesPerTransaction + 5;
    std::vector<std::string> lines;
    // The Span replies are articles LinesPerTransaction - 1 and LinesPerTransaction + 1, one on
    // each side of the block boundary.
    const long long span = CNNTPHeader::LinesPerTransaction - 1;
    for (long long n = 1; n <= last; ++n)
    {
        std::string subject = "Filler " + std::to_string(n);
        // Article 1 replies to Late before article 2 posts it, so the post comes after the last
        // reply of its thread.
        if (n == 1)
            subject = "Re: Late";
        else if (n == 2)
            subject = "Late";
        else if (n == span || n == span + 2)
            subject = "Re: Span";
        lines.push_back(Overview(n, subject));
    }
    server.AddGroup("local.test", 1, last);
    server.SetOverview(lines);
    Sync(false);
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), static_cast<size_t>(last));
    // Article 3 is a filler no reply touches, so its count is the default every untouched row
    // gets.
    const int untouched = rows[2].threads;
    EXPECT_EQ(rows[0].threads, 1);
    EXPECT_EQ(rows[1].threads, untouched);
    // rows[span - 1] and rows[span + 1] are articles span and span + 2; each counts both replies,
    // although they fall in different blocks.
    EXPECT_EQ(rows[span - 1].threads, 2);
    EXPECT_EQ(rows[span + 1].threads, 2);
}

// A post whose subject differs from a pending reply's only in case belongs to its
// thread: it is stored after that reply's count, as a count per reply gives.
TEST_F(CNNTPHeaderTest, ThreadCountsMatchSubjectsWithoutCase)
{
    server.AddGroup("local.test", 1, 3);
    // Article 1 replies to foo, article 2 posts FOO, and article 3 is unrelated.
    server.SetOverview({Overview(1, "Re: foo"), Overview(2, "FOO"), Overview(3, "Other")});
    Sync(false);
    std::vector<Row> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].threads, 1);
    EXPECT_EQ(rows[1].threads, rows[2].threads);
}

// Senders and dates that come again, among more distinct ones than are kept
// read, are stored as each line alone reads.
TEST_F(CNNTPHeaderTest, RepeatedSendersAndDatesAmongManyDistinctOnes)
{
    // One From and date pair, with the sender, address and stored date expected from it.
    struct SCase
    {
        const char* from;
        const char* date;
        const char* sender;
        const char* email;
        const char* stored; // nullptr: no date
    };
    // Names in angle brackets, in parentheses, quoted, absent, or a From with no address; dates
    // with a zone offset, with GMT, or unreadable; Bob's 12:00 +0200 is stored as 10:00.
    const SCase cases[] = {
        {"Ann <ann@x.org>", "Thu, 10 Dec 2026 10:00:00 +0000", "Ann", "ann@x.org", "2026-12-10 10:00:00"},
        {"bob@x.org (Bob B)", "Thu, 10 Dec 2026 12:00:00 +0200", "Bob B", "bob@x.org", "2026-12-10 10:00:00"},
        {"\"Carl C\" <carl@x.org>", "10 Dec 2026 09:30:00 GMT", "Carl C", "carl@x.org",
         "2026-12-10 09:30:00"},
        {"dave@x.org", "not a date", "", "dave@x.org", nullptr},
        {"no address here", "Thu, 10 Dec 2026 10:00:00 +0000", "Unknown", "Unknown", "2026-12-10 10:00:00"},
    };
    // Every seventh article cycles through the five known cases by (n / 7) % 5, so n = 7 uses
    // Bob's line and n = 35 Ann's; every other article gets a sender and date of its own.
    const long long last = 9000;
    std::vector<std::string> lines;
    for (long long n = 1; n <= last; ++n)
    {
        if (n % 7 == 0)
        {
            const SCase& known = cases[(n / 7) % std::size(cases)];
            lines.push_back(Overview(n, "Known", known.from, known.date));
            continue;
        }
        // A date built from n: for n = 61 it is day 1 at 01:01:07, since 61 / 3600 % 28 = 0, 61 /
        // 60 = 1, 61 % 60 = 1 and 427 % 60 = 7.
        char date[64];
        std::snprintf(date, sizeof date, "Thu, %02lld Dec 2026 %02lld:%02lld:%02lld +0000", 1 + n / 3600 % 28,
                      n / 60 % 24, n % 60, (n * 7) % 60);
        lines.push_back(
            Overview(n, "Filler", "U" + std::to_string(n) + " <u" + std::to_string(n) + "@x>", date));
    }
    server.AddGroup("local.test", 1, last);
    server.SetOverview(lines);
    Sync(false);

    CAfxDataAccessNNTP store("127.0.0.1", "local.test", 1);
    long long seen = 0;
    for (store.Query("select * from Article order by ArticleID"); !store.AtEnd();
         store.Recordset().MoveNext())
    {
        CADORecordset& row = store.Recordset();
        const long long n = row.GetInt("ArticleID");
        // Every article from 1 to 9000 must appear once and in order.
        ASSERT_EQ(n, ++seen);
        if (n % 7 != 0)
        {
            ASSERT_EQ(row.GetString("Sender"), "U" + std::to_string(n)) << n;
            ASSERT_EQ(row.GetString("SenderEMail"), "u" + std::to_string(n) + "@x") << n;
            char stored[32];
            std::snprintf(stored, sizeof stored, "2026-12-%02lld %02lld:%02lld:%02lld", 1 + n / 3600 % 28,
                          n / 60 % 24, n % 60, (n * 7) % 60);
            ASSERT_EQ(row.GetString("ArticleDate"), stored) << n;
            continue;
        }
        const SCase& known = cases[(n / 7) % std::size(cases)];
        ASSERT_EQ(row.GetString("Sender"), known.sender) << n;
        ASSERT_EQ(row.GetString("SenderEMail"), known.email) << n;
        // The unreadable date leaves ArticleDate NULL.
        if (known.stored)
            ASSERT_EQ(row.GetString("ArticleDate"), known.stored) << n;
        else
            ASSERT_TRUE(row.GetValue("ArticleDate").IsNull()) << n;
    }
    store.CloseRecordset();
    EXPECT_EQ(seen, last);
}

// The thread count is stored as a 16-bit number, as it always was: past 32767 it wraps.
TEST_F(CNNTPHeaderTest, ThreadCountKeepsSixteenBits)
{
    // Article 1, subject Big, is stored by an ordinary sync.
    server.AddGroup("local.test", 1, 1);
    server.SetOverview({Overview(1, "Big")});
    Sync(false);
    CAfxDataAccessNNTP store("127.0.0.1", "local.test", 1);
    {
        CDbTransaction transaction(*store.Connection());
        // Articles 2 to 32766 are written straight into the table with subject Big in one
        // transaction, so 32766 Big rows exist before the replies come.
        for (long long n = 2; n <= 32766; ++n)
            store.Execute("insert into Article (ArticleID, Subject) values (?, 'Big')",
                          {static_cast<int64_t>(n)});
        transaction.Commit();
    }
    const auto threadCount = [&]
    {
        store.Query("select ThreadCount from Article where ArticleID = 1");
        const int count = store.Recordset().GetInt("ThreadCount");
        store.CloseRecordset();
        return count;
    };
    // New only: article 32766 comes again and is skipped, 32767 replies, and the count reaches
    // 32767.
    server.AddGroup("local.test", 32766, 32767);
    server.SetOverview({Overview(32766, "Big"), Overview(32767, "Re: Big")});
    Sync(true);
    EXPECT_EQ(threadCount(), 32767);
    // Article 32768 replies in lower case and still matches Big; the count 32768 does not fit in
    // 16 bits and reads back as -32768.
    server.AddGroup("local.test", 32767, 32768);
    server.SetOverview({Overview(32767, "Re: Big"), Overview(32768, "Re: big")});
    Sync(true);
    EXPECT_EQ(threadCount(), -32768);
}

TEST_F(CNNTPHeaderTest, NewOnlyStartsAtTheNewestStoredArticle)
{
    // A full sync stores articles 1 to 3.
    server.AddGroup("local.test", 1, 3);
    server.SetOverview({Overview(1, "a"), Overview(2, "b"), Overview(3, "c")});
    Sync(false);
    ASSERT_EQ(Rows().size(), 3u);

    // The server's range moves on; the newest stored article comes again and is skipped.
    server.AddGroup("local.test", 2, 5);
    server.SetOverview({Overview(3, "c"), Overview(4, "d"), Overview(5, "e")});
    Sync(true);
    // The range starts at the newest stored article, 3, not at the server's first, 2, and no
    // warning is raised for leaving article 2 out.
    EXPECT_EQ(lastRange, "xover 3-5");
    // Article 3 is skipped rather than stored twice: five rows.
    EXPECT_EQ(Rows().size(), 5u);
    EXPECT_TRUE(dialog.warnings.empty());

    // Stored numbers above the server's range: the whole range is asked for.
    server.AddGroup("local.test", 1, 2);
    Sync(true);
    EXPECT_EQ(lastRange, "xover 1-2");
}

TEST_F(CNNTPHeaderTest, ProgressEveryHundredLines)
{
    server.AddGroup("local.test", 1, 250);
    // Generated lines for articles 1 to 250.
    server.SetOverviewGenerator(1, 250, [](long long n) { return Overview(n, "s" + std::to_string(n)); });
    Sync(false);
    // Status texts at 0, 100 and 200 lines.
    std::vector<std::string> posted = {"0 headers downloaded... Please wait.",
                                       "100 headers downloaded... Please wait.",
                                       "200 headers downloaded... Please wait."};
    EXPECT_EQ(dialog.posted, posted);
    // Each range ends at 249, one less than the 250 articles, and ranges are recorded at 100 and
    // 200 only, not at 0.
    std::vector<CRecordingDialog::Range> ranges = {{0, 249, 100}, {0, 249, 200}};
    EXPECT_EQ(dialog.ranges, ranges);
    EXPECT_EQ(Rows().size(), 250u);
}

TEST_F(CNNTPHeaderTest, OneArticleGroupNeverMovesTheBar)
{
    // A group whose first and last article are both 5 records no range at all.
    server.AddGroup("local.test", 5, 5);
    server.SetOverview({Overview(5, "only")});
    Sync(false);
    EXPECT_TRUE(dialog.ranges.empty());
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(CNNTPHeaderTest, BadAndBrokenOverviews)
{
    server.AddGroup("local.test", 1, 3);
    // The 70000-byte subject makes its line longer than 65536 bytes, so that line is dropped with
    // a log line; the control-byte line is dropped too, and the line with an empty From is kept,
    // giving two rows.
    std::string huge = Overview(2, std::string(70000, 's'));
    server.SetOverview({Overview(1, "fine"), huge, "\x01\x02\xff garbage", Overview(3, "x", "")});
    Sync(false);
    EXPECT_EQ(Rows().size(), 2u);
    EXPECT_TRUE(Logged("An overview line longer than 65536 bytes was dropped."));

    // A refused XOVER on a full sync leaves the table empty, though two rows were stored before.
    server.On("xover", "503 no overview\r\n", Action::Reply, 0, 1);
    Sync(false);
    EXPECT_TRUE(Rows().empty());

    // 4294967520 is 224 in 32 bits: no status code at all.
    server.On("xover", "4294967520 overview follows\r\n" + Overview(1, "wrapped") + "\r\n.\r\n",
              Action::Reply, 0, 1);
    Sync(false);
    EXPECT_TRUE(Rows().empty());

    // A reply cut inside its second line: the complete first line is stored, the partial one is
    // not.
    server.On("xover", "224 follows\r\n" + Overview(1, "kept") + "\r\n" + Overview(2, "cut"),
              Action::ReplyAndClose, 0, 1);
    Sync(false);
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(CNNTPHeaderTest, AStopEndsASlowDripOverview)
{
    // One connection attempt; the reply gives one complete line and then a second line a byte at a
    // time, never ending.
    SetTimeouts(5, 30, 1);
    server.AddGroup("local.test", 1, 3);
    server.On("xover", "224 follows\r\n" + Overview(1, "kept") + "\r\n2\tdrip", Action::ReplyAndDrip, 50, 1);
    CNNTPHeader header(hosts, dialog, CEngineContext::Installed());
    // Polls every 20 ms until an XOVER has been sent, waits 300 ms so the stop arrives during the
    // drip, then sets the stop flag; the join follows GetHeaderThread, while header is still alive
    // for the lambda that refers to it.
    std::thread stopper(
        [&]
        {
            while (LastXover().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            header.StopFlag() = 1;
        });
    EXPECT_EQ(header.GetHeaderThread("127.0.0.1", "local.test", false), NntpCode::Aborted);
    stopper.join();
    header.Quit();
    // Only the complete line is kept.
    EXPECT_EQ(Rows().size(), 1u);
}

TEST_F(CNNTPHeaderTest, OverviewsWithoutXrefAreStoredLikeFullOnes)
{
    server.AddGroup("local.test", 1, 4);
    // A server whose overview format has no Xref sends eight fields per line.
    const std::string full = Overview(1, "with xref");
    std::string eight = Overview(2, "Re: without xref");
    // Erasing from the last tab removes the Xref field, leaving eight fields.
    eight.erase(eight.rfind('\t'));
    server.SetOverview({full, eight, "3\tonly\tthree fields", Overview(4, "with xref")});
    Sync(false);
    const std::vector<Row> rows = Rows();
    // Articles 1, 2 and 4: the three-field line is dropped, and the eight-field line is stored
    // like a full one, with its reply flag, line count and message ID.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(rows[1].subject, "without xref");
    EXPECT_EQ(rows[1].re, 1);
    CAfxDataAccessNNTP store("127.0.0.1", "local.test", 1);
    store.Query("select LineCount, Distribution from Article where ArticleID = 2");
    ASSERT_FALSE(store.AtEnd());
    EXPECT_EQ(store.Recordset().GetInt("LineCount"), 17);
    EXPECT_EQ(store.Recordset().GetString("Distribution"), "<2@x>");
    store.CloseRecordset();
    EXPECT_EQ(rows[2].id, 4);
}

TEST_F(CNNTPHeaderTest, ConnectionFailureEndsTheDialogWithAMessage)
{
    // The warning puts the failure and the rejection reason on two lines, and the dialog is closed
    // once.
    server.SetGreeting("502 go away");
    Sync(false);
    EXPECT_EQ(dialog.okPresses, 1);
    EXPECT_EQ(dialog.warnings,
              std::vector<std::string>{"Connection to 127.0.0.1 failed.\nThe connection was rejected."});
}

TEST_F(CNNTPHeaderTest, CancelStopsQuietlyAndKeepsStoredRows)
{
    server.AddGroup("local.test", 1, 500);
    server.SetOverviewGenerator(1, 500, [](long long n) { return Overview(n, "s"); });
    // The table is emptied first, and GetHeader is then called directly with this open store
    // rather than through GetHeaderThread.
    CAfxDataAccessNNTP store("127.0.0.1", "local.test", 1);
    store.Execute("delete from article");
    // Cancel arrives after the first block of progress.
    struct CancellingDialog : CRecordingDialog
    {
        std::atomic<int>* stop = nullptr;
        void PostStatus(const std::string& text) override
        {
            CRecordingDialog::PostStatus(text);
            // Sets the stop when the 100-line status is posted.
            if (text.rfind("100 ", 0) == 0)
                *stop = 1;
        }
    } cancelling;
    CNNTPHeader cancelled(hosts, cancelling, CEngineContext::Installed());
    cancelling.stop = &cancelled.StopFlag();
    // A stop returns Aborted quietly, with no OK press and no warning, and keeps 101 rows, one
    // more than the status's count.
    EXPECT_EQ(cancelled.GetHeader("127.0.0.1", "local.test", store, false), NntpCode::Aborted);
    EXPECT_EQ(cancelling.okPresses, 0);
    EXPECT_TRUE(cancelling.warnings.empty());
    EXPECT_EQ(Rows().size(), 101u);
    cancelled.Quit();
}

// Lines are received ahead of the rows being stored; a cancel still stores exactly
// the lines before it, whether the reading ahead waits for room or for the server,
// and the session answers its next command.
TEST_F(CNNTPHeaderTest, CancelWhileLinesAreReadAheadStoresNoMore)
{
    struct SCase
    {
        long long lines;
        unsigned cancelAt;
    } cases[] = {{30000, 100}, {30000, 12000}, {3, 1}};
    // A stop early in a long list, one deep into a long list, and one at the very first status of
    // a three-line list.
    for (const SCase& c : cases)
    {
        server.AddGroup("local.test", 1, c.lines);
        server.SetOverviewGenerator(1, c.lines, [](long long n) { return Overview(n, "s"); });
        struct CancellingDialog : CRecordingDialog
        {
            std::atomic<int>* stop = nullptr;
            std::string at;
            void PostStatus(const std::string& text) override
            {
                CRecordingDialog::PostStatus(text);
                if (text == at)
                    *stop = 1;
            }
        } cancelling;
        // Progress is posted every hundred lines; a cancel at line 1 comes from the first post.
        const unsigned posted = c.cancelAt / 100 * 100;
        // cancelAt 12000 gives posted 12000 and 12001 expected rows; cancelAt 1 gives posted 0,
        // the first status, and one row.
        cancelling.at = std::to_string(posted) + " headers downloaded... Please wait.";
        CNNTPHeader cancelled(hosts, cancelling, CEngineContext::Installed());
        cancelling.stop = &cancelled.StopFlag();
        EXPECT_EQ(cancelled.GetHeaderThread("127.0.0.1", "local.test", false), NntpCode::Aborted) << c.lines;
        EXPECT_EQ(Rows().size(), posted + 1u) << c.cancelAt;
        EXPECT_EQ(cancelled.StoredCounter(), posted + 1u);
        EXPECT_TRUE(cancelling.warnings.empty());
        // Clearing the stop flag clears IsAborted before the session quits.
        cancelled.StopFlag() = 0;
        EXPECT_FALSE(cancelled.IsAborted());
        cancelled.Quit();
    }
}

TEST_F(CNNTPHeaderTest, DatabaseFailureIsAFailureAndKeepsCommittedBlocks)
{
    const long long last = CNNTPHeader::LinesPerTransaction + 3;
    server.AddGroup("local.test", 1, last);
    server.SetOverviewGenerator(1, last, [](long long n) { return Overview(n, "s"); });
    {
        // The store refuses one row of the second block, as a full disk would.
        CAfxDataAccessNNTP store("127.0.0.1", "local.test", 1);
        // The trigger aborts the insert of article LinesPerTransaction + 2, inside the second
        // block, with a database error text.
        store.Execute("create trigger Refuse before insert on Article when new.ArticleID = " +
                      std::to_string(last - 1) +
                      " begin select raise(abort, 'database or disk is full'); end");
    }
    CNNTPHeader header(hosts, dialog, CEngineContext::Installed());
    // The download reports a result other than Success.
    EXPECT_NE(header.GetHeaderThread("127.0.0.1", "local.test", false), NntpCode::Success);
    header.Quit();
    // Exactly the first block stays: article LinesPerTransaction + 1, stored before the refused
    // row in the same block, is not kept either, and StoredCounter agrees with the table.
    EXPECT_EQ(Rows().size(), static_cast<size_t>(CNNTPHeader::LinesPerTransaction));
    EXPECT_EQ(header.StoredCounter(), static_cast<unsigned>(CNNTPHeader::LinesPerTransaction));
    const std::vector<std::string> warnings = prompt.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    // One warning, carrying the database's error text.
    EXPECT_NE(warnings[0].find("database or disk is full"), std::string::npos) << warnings[0];
}

TEST_F(CNNTPHeaderTest, StoredCountIsRowsNotLines)
{
    server.AddGroup("local.test", 1, 3);
    // The middle line has four fields and is not stored.
    server.SetOverview({Overview(1, "one"), "2\ttoo\tfew\tfields", Overview(3, "three")});
    CNNTPHeader header(hosts, dialog, CEngineContext::Installed());
    EXPECT_EQ(header.GetHeaderThread("127.0.0.1", "local.test", false), NntpCode::Success);
    header.Quit();
    // HeaderCounter counts all three lines received; StoredCounter counts only the two rows
    // written.
    EXPECT_EQ(header.HeaderCounter(), 3u);
    EXPECT_EQ(header.StoredCounter(), 2u);
}
