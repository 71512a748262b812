// tarnwick-cli autoscan | download | show: the batch download and the on-demand
// fetch, run headless over the same scheduler and download engine as the desktop.
#include "app/CCliRegistry.h"
#include "app/cli/CStdoutToStderr.h"
#include "app/cli/CmdRead.h"
#include "core/CControlFlags.h"
#include "core/CCustomException.h"
#include "core/CFunctionHandler.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "db/CADODatabase.h"
#include "db/CAfxDataAccessNNTP.h"
#include "download/CAutoscanScheduler.h"
#include "download/CDownloadEx.h"
#include "download/CDownloadTally.h"
#include "download/IHeaderList.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace
{
const char* const kAutoscanUsage =
    "  autoscan\n"
    "      download every subscribed newsgroup of the categories with autoscan on;\n"
    "      Ctrl-C stops the run at its next check point. Ends with one summary line\n"
    "      (articles fetched, files decoded, failed, skipped); any failure but an\n"
    "      article the server no longer has gives exit status 1";
const char* const kDownloadUsage = "  download HOST GROUP\n"
                                   "      batch download of one newsgroup, with the summary of autoscan";
const char* const kShowUsage =
    "  show HOST GROUP NUMBER [--text] [--batch]\n"
    "      fetch one article in synchronization mode if needed and print its page's path;\n"
    "      --text prints the article itself and marks it read; --batch shows a stored\n"
    "      article of the autoscan's database without fetching";

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    g_interrupted = 1;
}

// Ctrl-C once asks for a stop; a second one ends the program at once.
void CatchInterrupt()
{
    struct sigaction action
    {
    };
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

// What the jobs of one run did, filled by the worker after each job and read on
// this thread once the worker has ended.
struct CRunReport
{
    std::mutex lock;
    CDownloadTally tally;
    std::atomic<bool> catalogueFailed{false};

    void Add(const CDownloadTally& job)
    {
        std::lock_guard<std::mutex> guard(lock);
        tally.Add(job);
    }
};

// Each failure's reason on standard error, then the one summary line.
void PrintSummary(CRunReport& report)
{
    std::lock_guard<std::mutex> guard(report.lock);
    const CDownloadTally& tally = report.tally;
    // The progress line of a terminal makes room.
    if (::isatty(STDERR_FILENO) && ::isatty(STDOUT_FILENO))
        std::fputs("\r\033[K", stderr);
    for (std::string reason : tally.Reasons())
    {
        // Reports keep their line breaks, without the carriage returns of the event log.
        std::erase(reason, '\r');
        std::fprintf(stderr, "tarnwick-cli: %s\n", reason.c_str());
    }
    const uint64_t all = tally.FailedCount() + tally.FailedNewsgroups();
    if (all > tally.Reasons().size())
        std::fprintf(stderr, "tarnwick-cli: %llu more failures are in Event.log\n",
                     static_cast<unsigned long long>(all - tally.Reasons().size()));
    std::fflush(stderr);
    std::printf("Summary: %s\n", tally.SummaryText().c_str());
    std::fflush(stdout);
}

// One run of the autoscan worker over the jobs the scheduler holds, waited for on
// this (the "main window's") thread, which turns Ctrl-C into "Stop Autoscan".
int RunWorker(CAutoscanScheduler& scheduler, CRunReport& report)
{
    g_interrupted = 0;
    CatchInterrupt();
    // The start refuses off-line, or while another autoscan holds the data root,
    // with its own warning.
    if (!scheduler.StartAutoscan())
        return 1;
    while (!scheduler.WaitForWorker(100))
    {
        if (g_interrupted)
        {
            scheduler.StopAutoscan();
            std::fflush(stdout);
            std::fflush(stderr);
            // A worker that outlived the stop must not meet torn-down objects.
            std::_Exit(1);
        }
    }
    PrintSummary(report);
    // A worker that ended on an exception leaves the run to be stopped, as in the
    // desktop program; its warning is already out.
    if (scheduler.IsRunning())
        return 1;
    std::lock_guard<std::mutex> guard(report.lock);
    return report.catalogueFailed || report.tally.AnyFailure() ? 1 : 0;
}

CAutoscanScheduler::JobRunner BatchRunner(CRunReport& report)
{
    return [&report](const CScanStruct& job)
    {
        CDownloadEx download(job.host, job.newsgroup, CEngineContext::Installed());
        try
        {
            download.Download();
        }
        catch (...)
        {
            // The newsgroup could not be set up (its folder or database): the run
            // ends here, as a failed connection ends it.
            CDownloadTally failed = download.Tally();
            failed.NewsgroupFailed(
                job.host + " " + job.newsgroup + ": " +
                CFunctionHandler("CDownloadEx::Download").Describe(std::current_exception()));
            report.Add(failed);
            return true;
        }
        report.Add(download.Tally());
        return download.Failed() != 0;
    };
}

// The catalogue's job list; a catalogue that cannot be read fails the run.
CAutoscanScheduler::JobSource CatalogueJobs(CRunReport& report)
{
    return [&report]
    {
        try
        {
            return CAfxDataAccessNNTP().ListAutoscanJobs();
        }
        catch (...)
        {
            report.catalogueFailed = true;
            throw;
        }
    };
}

int Autoscan(CCliArgs& args)
{
    args.ExpectEnd();
    CControlFlags flags;
    flags.Publish();
    CRunReport report;
    CAutoscanScheduler scheduler(CEngineContext::Installed(), flags, BatchRunner(report), CatalogueJobs(report));
    scheduler.CreateScanStruct();
    return RunWorker(scheduler, report);
}

int DownloadOne(CCliArgs& args)
{
    CScanStruct job;
    job.host = args.Next("HOST");
    job.newsgroup = args.Next("GROUP");
    args.ExpectEnd();
    CControlFlags flags;
    flags.Publish();
    CRunReport report;
    CAutoscanScheduler scheduler(CEngineContext::Installed(), flags, BatchRunner(report), CatalogueJobs(report));
    scheduler.SetSingleJob(job);
    return RunWorker(scheduler, report);
}

// The main window's answers that the on-demand fetch asks for: the header list's
// database connection and the article view's page (1047). Every other message
// goes on to the front end's own sink.
class CShowSink : public IMessageSink, public IHeaderList
{
public:
    CShowSink(IMessageSink& next, std::shared_ptr<CADODatabase> connection)
        : m_next(next), m_connection(std::move(connection))
    {
    }
    std::shared_ptr<CADODatabase> Connection() override { return m_connection; }
    void Post(CWindowMessage message) override
    {
        if (message.target == EWindow::ArticleView && message.id == Msg::UWM_SHOW_PAGE && message.text)
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_page = *message.text;
            return;
        }
        // The status bar's text: why there is no page.
        if (message.id == Msg::UWM_SET_STATUS_TEXT && message.text && !message.text->empty())
            std::fprintf(stderr, "%s\n", message.text->c_str());
        m_next.Post(std::move(message));
    }
    void Send(CWindowMessage& message) override { m_next.Send(message); }
    bool HasWindow(EWindow window) const override
    {
        return window == EWindow::ArticleView || m_next.HasWindow(window);
    }
    std::optional<std::string> Page()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_page;
    }

private:
    IMessageSink& m_next;
    std::shared_ptr<CADODatabase> m_connection;
    std::mutex m_lock;
    std::optional<std::string> m_page;
};

long long ArticleNumber(const std::string& text)
{
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        throw CCliUsageError("NUMBER is an article number: " + text + " is not");
    return std::stoll(text);
}

int Show(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    const std::string newsgroup = args.Next("GROUP");
    const long long number = ArticleNumber(args.Next("NUMBER"));
    const bool asText = args.Flag("--text");
    const int mode = args.Flag("--batch") ? 0 : 1;
    args.ExpectEnd();
    CControlFlags flags;
    flags.m_bSyncMode = mode;
    flags.Publish();
    // The header list's connection: the newsgroup's article database of the mode.
    CAfxDataAccessNNTP online(host, newsgroup, mode);
    CShowSink sink(CSeams::Sink(), online.Connection());
    {
        // With --text the article alone goes to standard output.
        std::optional<CStdoutToStderr> logAside;
        if (asText)
            logAside.emplace();
        CDownloadEx download(host, newsgroup, CEngineContext(sink, CSeams::Prompt(), GetDataRoot()));
        download.SetHeaderList(&sink);
        download.ShowArticle(host, newsgroup, std::to_string(number));
    }
    std::optional<std::string> page = sink.Page();
    if (!page)
        return 1;
    if (asText)
        return PrintArticleText(host, newsgroup, number, mode);
    std::printf("%s\n", page->c_str());
    return 0;
}

CCliRegistrar g_autoscan("autoscan", kAutoscanUsage, Autoscan);
CCliRegistrar g_download("download", kDownloadUsage, DownloadOne);
CCliRegistrar g_show("show", kShowUsage, Show);
} // namespace
