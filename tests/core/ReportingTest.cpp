/*
 * Tests of error reporting: how CFunctionHandler turns any thrown value into a warning text that
 * starts with its context line, how COM-style errors are formatted, the event log's line form and
 * size limit, when activity lines are forwarded, and the locale-free stored time format.
 */
#include "core/CComError.h"
#include "core/CControlFlags.h"
#include "core/CCustomException.h"
#include "core/CEventLog.h"
#include "core/CFunctionHandler.h"
#include "core/CLogActivity.h"
#include "core/LocalTime.h"
#include "core/CQueueSink.h"
#include "core/CSeams.h"
#include "core/Messages.h"
#include "support/CRecordingPrompt.h"
#include "support/CTempDir.h"

#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sys/stat.h>

namespace
{
// Runs body and returns the handler's text for whatever it threw, or "" when nothing was thrown.
std::string Describe(const std::function<void()>& body, const std::string& context = "CTreeConfig::ReadEx")
{
    try
    {
        body();
    }
    catch (...)
    {
        // current_exception passes on the caught value whatever its type, so a single catch(...)
        // covers every case.
        return CFunctionHandler(context).Describe(std::current_exception());
    }
    return "";
}
} // namespace

TEST(FunctionHandler, FourCases)
{
    // A raised CCustomException gives the context line, a newline and its message.
    EXPECT_EQ(
        Describe([]
                 { RaiseError("Failed to read registry entry Software\\Kelvane\\Tarnwick2.0\\Advanced"); }),
        "CTreeConfig::ReadEx\nFailed to read registry entry Software\\Kelvane\\Tarnwick2.0\\Advanced");
    // A standard exception's text is cut to 255 characters: 400 in, 255 out.
    EXPECT_EQ(Describe([] { throw std::runtime_error(std::string(400, 'x')); }),
              "CTreeConfig::ReadEx\n" + std::string(255, 'x'));
    // The code is printed as eight hex digits and the message loses its trailing CRLF; each field
    // is labelled and the text ends with a space.
    EXPECT_EQ(
        Describe([]
                 { throw CComError(0x80004005u, "Unspecified error\r\n", "SQLite", "no such table: Foo"); }),
        "CTreeConfig::ReadEx\nError Code = 80004005 Error Message = Unspecified error Error Source = SQLite "
        "Error Description = no such table: Foo ");
    // Any other thrown value gives errno in lower-case hex without padding: 0 as "0", 0x1f as
    // "1f".
    EXPECT_EQ(Describe(
                  []
                  {
                      errno = 0;
                      throw 42;
                  }),
              "CTreeConfig::ReadEx\nUnexpected Error - GetLastError() = 0");
    EXPECT_EQ(Describe(
                  []
                  {
                      errno = 0x1f;
                      throw 42;
                  }),
              "CTreeConfig::ReadEx\nUnexpected Error - GetLastError() = 1f");
}

TEST(FunctionHandler, FormatComErrorFallbackTexts)
{
    // An empty message is replaced by a fallback text for this code.
    EXPECT_EQ(
        FormatComError(CComError(0x80040201u, "", "", "")),
        "Error Code = 80040201 Error Message = IDispatch error #1 Error Source =  Error Description =  ");
    // Other codes with no message get "Unknown error 0x" and the code in unpadded hex, while the
    // code field is padded to eight digits.
    EXPECT_EQ(FormatComError(CComError(0x12345u, "", "S", "D")),
              "Error Code = 00012345 Error Message = Unknown error 0x12345 Error Source = S Error "
              "Description = D ");
}

TEST(FunctionHandler, RunShowsTheWarningAndReturnsFalse)
{
    CQueueSink sink;
    CRecordingPrompt prompt;
    CScopedSeams seams(&sink, &prompt);
    CFunctionHandler handler("CMainFrame::CreateScanStruct");
    // Run returns true when the body throws nothing.
    EXPECT_TRUE(handler.Run([] {}));
    // On a throw, Run returns false and shows the description as one warning.
    EXPECT_FALSE(handler.Run([] { RaiseError("boom"); }));
    ASSERT_EQ(prompt.Warnings().size(), 1u);
    EXPECT_EQ(prompt.Warnings()[0], "CMainFrame::CreateScanStruct\nboom");
}

TEST(EventLog, LineFormatAndRestartAtTheLimit)
{
    CTempDir dir;
    const std::string path = dir / "Event.log";
    {
        CEventLog log(path);
        // Embedded newlines are written as they are; only the end of the entry gets a CRLF.
        log.Write("CDownloadEx::RangeDownload Error\nNewsgroup = alt.test\nArticle ID = 7\nboom");
    }
    const std::string text = CTempDir::ReadFile(path);
    // Each entry starts with the local date as MM/DD/YYYY and a 12-hour time with AM or PM.
    EXPECT_TRUE(std::regex_match(text, std::regex("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d [AP]M "
                                                  "CDownloadEx::RangeDownload Error\nNewsgroup = alt.test\n"
                                                  "Article ID = 7\nboom\r\n")))
        << text;

    struct Case
    {
        size_t size;
        bool restarted;
    } cases[] = {{500000, true}, {499999, false}};
    // 500000 bytes is the limit: at that size the log starts over, while at one byte less the
    // entry is appended.
    for (const Case& c : cases)
    {
        CTempDir::WriteFile(path, std::string(c.size, 'a'));
        CEventLog(path).Write("next");
        struct stat info
        {
        };
        ::stat(path.c_str(), &info);
        // 22 for the date and time, 1 space, 4 for "next" and 2 for the CRLF give 29 bytes.
        const size_t lineSize = 22 + 1 + 4 + 2;
        EXPECT_EQ(static_cast<size_t>(info.st_size), (c.restarted ? 0 : c.size) + lineSize) << c.size;
    }
}

TEST(EventLog, UnopenableFileRaises)
{
    CTempDir dir;
    const std::string path = dir / "missing-folder/Event.log";
    try
    {
        CEventLog(path).Write("x");
        FAIL();
    }
    catch (const CCustomException& e)
    {
        // A log in a missing folder cannot open, and the write raises with the path in its
        // message.
        EXPECT_EQ(e.Message(), "The file " + path + " is not open.");
    }
}

TEST(LogActivity, ForwardsOnlyWhileNotAbortedAndTheViewExists)
{
    CQueueSink sink;
    CControlFlags flags;
    flags.Publish();
    CLogActivity log(sink);
    log.Log("Connecting to news.example.org");
    flags.m_bIsReceiveAborted = 1;
    // Dropped because the receive was aborted.
    log.Log("dropped while aborting");
    flags.m_bIsReceiveAborted = 0;
    sink.SetWindowPresent(EWindow::ActivityLog, false);
    // Dropped because the activity window is marked absent.
    log.Log("dropped without a view");
    std::vector<CWindowMessage> messages = sink.Take();
    // Only the line sent before either condition reaches the sink.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].target, EWindow::ActivityLog);
    EXPECT_EQ(messages[0].id, Msg::UWM_LOG_APPEND);
    EXPECT_EQ(*messages[0].text, "Connecting to news.example.org");
}

TEST(LocalTime, StoredFormIgnoresTheLocaleAndNoonIsPm)
{
    const char* old = std::getenv("TZ");
    std::string saved = old ? old : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    // 21:05 shows as "09:05:01 PM", with the hour zero-padded.
    EXPECT_EQ(FormatStoredTime(1141765501), "03/07/2006 09:05:01 PM");
    // Midnight shows as 12 AM and noon as 12 PM, never 00.
    EXPECT_EQ(FormatStoredTime(1141689600), "03/07/2006 12:00:00 AM");
    EXPECT_EQ(FormatStoredTime(1141732800), "03/07/2006 12:00:00 PM");
    // The old zone is restored and tzset runs again, so later tests see the machine's own zone.
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}
