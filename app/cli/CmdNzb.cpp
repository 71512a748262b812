// tarnwick-cli nzb: fetches the files an NZB file lists, server after server,
// checks and repairs them with the set's PAR2 files, and places them in the
// download folder.
#include "app/CCliRegistry.h"
#include "app/cli/CliCatalogue.h"
#include "core/CControlFlags.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "download/CArticleWindow.h"
#include "download/CNzbExport.h"
#include "download/CNzbImport.h"
#include "download/CNzbReader.h"
#include "nntp/CCatalogueHosts.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>

namespace
{
const char* const kUsage =
    "  nzb FILE.nzb [--server HOST]... [--to DIR]\n"
    "      fetch the files of an NZB file (data root/nzb/NAME/ unless --to); servers are asked\n"
    "      in the order given (default: the catalogue's); Ctrl-C stops, importing again resumes";
const char* const kExportUsage =
    "  nzb-export HOST GROUP OUT.nzb NUMBER... [--series] [--online]\n"
    "      write an NZB file of stored articles (--series: each article's whole multi-part\n"
    "      series; --online: the synchronization mode's articles)";

// A volatile sig_atomic_t can be written from a signal handler. OnInterrupt writes it and the
// polling loop in RunImport reads it.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    // The handler only raises the flag; turning it into an abort happens on the waiting thread.
    g_interrupted = 1;
}

std::vector<std::string> Servers(CCliArgs& args)
{
    // Servers given with --server are kept in the order given. Only when there are none does the
    // catalogue's list take their place.
    std::vector<std::string> servers = args.Options("--server");
    CAfxDataAccessNNTP catalogue;
    if (servers.empty())
        servers = catalogue.ListServers();
    for (const std::string& host : servers)
        RequireServerId(catalogue, host);
    // Checked after the fallback, so this fires only when there is neither a --server option nor
    // any server in the catalogue.
    if (servers.empty())
        throw CCliUsageError("the catalogue has no server; add one or give --server HOST");
    return servers;
}

// The import on a worker thread; this thread turns Ctrl-C into the abort flag.
std::vector<CNzbImport::SFileReport> RunImport(CNzbImport& import)
{
    // The flags are published before the worker starts, so they are in place before import.Run
    // begins.
    CControlFlags flags;
    flags.Publish();
    struct sigaction action
    {
    };
    action.sa_handler = OnInterrupt;
    // SA_RESETHAND restores the default action after the first Ctrl-C. A second Ctrl-C therefore
    // ends the process instead of waiting for the import to stop.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    std::vector<CNzbImport::SFileReport> reports;
    std::exception_ptr failure;
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    // The worker captures by reference. reports and failure are written only by the worker and
    // read here only after join.
    std::thread worker(
        [&]
        {
            try
            {
                reports = import.Run();
            }
            catch (...)
            {
                // An exception escaping a std::thread function calls std::terminate. It is kept
                // here and rethrown on the calling thread after join instead.
                failure = std::current_exception();
            }
            // done is set under the lock so the wait_for predicate cannot miss it.
            std::lock_guard<std::mutex> held(lock);
            done = true;
            finished.notify_one();
        });
    // Woken at the end, so a finished import does not wait out the polling interval.
    std::unique_lock<std::mutex> held(lock);
    // Each 100 ms timeout gives a chance to check for Ctrl-C; the loop ends once the predicate
    // sees done.
    while (!finished.wait_for(held, std::chrono::milliseconds(100), [&] { return done; }))
    {
        if (g_interrupted)
            flags.m_bIsReceiveAborted = 1;
    }
    held.unlock();
    // Joining before looking at failure or reports ensures the worker has finished writing them.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return reports;
}

int Run(CCliArgs& args)
{
    // --to and, inside Servers, --server are taken before FILE.nzb is read as the positional
    // argument.
    const std::optional<std::string> to = args.Option("--to");
    PrepareDataRoot();
    std::vector<std::string> servers = Servers(args);
    const std::string path = args.Next("FILE.nzb");
    args.ExpectEnd();

    CNzbDocument document = CNzbReader::ReadFile(path);
    // Lines the reader skipped are reported on standard error, and the import still goes ahead.
    for (const std::string& line : document.skipped)
        std::fprintf(stderr, "%s\n", line.c_str());
    CNzbImport::SOptions options;
    options.servers = servers;
    options.name = CNzbImport::SetName(path);
    // Without --to, the folder is the data root joined with "nzb" and the set name that SetName
    // derives from the path.
    options.folder = to ? *to : JoinPath({GetDataRoot(), "nzb", options.name});
    options.connections = CArticleWindow::ConnectionsSetting();
    CCatalogueHosts hosts;
    CNzbImport import(document, options, hosts, CEngineContext::Installed());
    std::vector<CNzbImport::SFileReport> reports = RunImport(import);

    bool allGood = false;
    for (const std::string& line : import.Summary(reports, allGood))
        std::printf("%s\n", line.c_str());
    // The exit status is 0 only when Summary sets allGood.
    return allGood ? 0 : 1;
}

int Export(CCliArgs& args)
{
    const bool series = args.Flag("--series");
    const bool online = args.Flag("--online");
    PrepareDataRoot();
    const std::string host = args.Next("HOST");
    const std::string group = args.Next("GROUP");
    const std::string out = args.Next("OUT.nzb");
    std::vector<long long> ids;
    for (const std::string& number : args.Rest())
    {
        char* end = nullptr;
        // Parsed in base 10. "12x" fails on *end, "" fails on empty(), and "0" or "-5" fail on id
        // <= 0.
        long long id = std::strtoll(number.c_str(), &end, 10);
        if (number.empty() || *end != '\0' || id <= 0)
            throw CCliUsageError("not an article number: " + number);
        ids.push_back(id);
    }
    if (ids.empty())
        throw CCliUsageError("no article number given");
    CAfxDataAccessNNTP catalogue;
    RequireServerId(catalogue, host);
    CCatalogueHosts hosts;
    // --online selects mode 1; the default is mode 0.
    CNzbExport exporter(host, group, online ? 1 : 0, hosts, CEngineContext::Installed());
    if (series)
    {
        std::vector<long long> all;
        // Each given number is expanded to its series. Duplicates are dropped while first-seen
        // order is kept: 5 and 6 from the series {5,6,7} yield 5, 6, 7 once.
        for (long long id : ids)
            for (long long member : exporter.SeriesOf(id))
                if (std::find(all.begin(), all.end(), member) == all.end())
                    all.push_back(member);
        ids = all;
    }
    std::vector<CNzbWriter::SFile> files = exporter.Collect(ids);
    for (const std::string& line : exporter.Skipped())
        std::fprintf(stderr, "%s\n", line.c_str());
    if (files.empty())
    {
        std::fprintf(stderr, "No article could be listed; nothing written.\n");
        return 1;
    }
    // The file is written even when some articles were skipped; only an empty collection prevents
    // writing.
    CNzbWriter::WriteFile(out, files);
    // Segments are summed over all files for the report line.
    size_t segments = 0;
    for (const CNzbWriter::SFile& file : files)
        segments += file.file.segments.size();
    std::printf("%s: %zu files, %zu segments\n", out.c_str(), files.size(), segments);
    // Any skipped article makes the exit status 1, even though the file was written.
    return exporter.Skipped().empty() ? 0 : 1;
}

CCliRegistrar g_register("nzb", kUsage, Run);
CCliRegistrar g_registerExport("nzb-export", kExportUsage, Export);
} // namespace
