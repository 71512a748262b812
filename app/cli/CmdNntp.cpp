// tarnwick-cli sync and test, and the groups download verb: the news server
// conversations of the server tree, without its windows.
#include "app/cli/CmdNntp.h"
#include "app/cli/CliCatalogue.h"

#include "app/CCliRegistry.h"
#include "core/CCustomException.h"
#include "core/CSeams.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"
#include "nntp/CCatalogueHosts.h"
#include "nntp/CConnectionTest.h"
#include "nntp/CGroupNNTP.h"
#include "nntp/CNNTPError.h"
#include "nntp/CNNTPHeader.h"
#include "nntp/CSinkAbortDialog.h"

#include <cstdio>

namespace
{
const char* const kSyncUsage = "  sync HOST GROUP [--new-only]\n"
                               "      fetch the newsgroup's headers into its on-line database";
const char* const kTestUsage = "  test HOST\n"
                               "      three connection attempts and the verdict of the server dialog";

// Why a conversation failed, on standard error; a stop says nothing more.
int Failure(const std::string& what, const CMyNNTP& session, int code)
{
    // A stop prints nothing, but the result is still 1, so an aborted conversation exits as a
    // failure.
    if (code != NntpCode::Aborted)
        std::fprintf(stderr, "tarnwick-cli %s: %s\n", what.c_str(), session.DescribeFailure(code).c_str());
    return 1;
}

// Shared by sync, test and groups download. The catalogue is opened only for the check and is
// destroyed when this returns, before any connection is made.
void RequireServer(const std::string& host)
{
    // The data root is prepared before the catalogue is opened.
    PrepareDataRoot();
    CAfxDataAccessNNTP catalogue;
    RequireServerId(catalogue, host);
}

int Sync(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    const std::string group = args.Next("GROUP");
    const bool newOnly = args.Flag("--new-only");
    args.ExpectEnd();
    RequireServer(host);
    CCatalogueHosts hosts;
    const CEngineContext context = CEngineContext::Installed();
    CSinkAbortDialog dialog(context);
    CNNTPHeader header(hosts, dialog, context);
    int result = header.GetHeaderThread(host, group, newOnly);
    // Quit runs whether or not the fetch succeeded, and before the result is looked at.
    header.Quit();
    if (result != 0)
        return Failure("sync " + host + " " + group, header, result);
    std::printf("%u headers stored in %s\n", header.StoredCounter(), group.c_str());
    return 0;
}

int Test(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    args.ExpectEnd();
    RequireServer(host);
    CCatalogueHosts hosts;
    CMyNNTP session(hosts, CEngineContext::Installed());
    // The timeouts are applied before the connection test uses the session.
    session.ApplyTimeouts();
    CConnectionTest::EVerdict verdict = CConnectionTest::Run(
        session, host, [](const std::string& text) { std::printf("%s\n", text.c_str()); });
    // A TLS failure is reported instead of the general failure detail. That detail is printed only
    // when the verdict is not Success.
    if (!session.TlsFailure().empty())
        std::fprintf(stderr, "TLS: %s\n", session.TlsFailure().c_str());
    else if (verdict != CConnectionTest::EVerdict::Success && !session.FailureDetail().empty())
        std::fprintf(stderr, "tarnwick-cli test %s: %s\n", host.c_str(), session.FailureDetail().c_str());
    std::printf("%s\n", CConnectionTest::VerdictText(verdict).c_str());
    // The verdict text is always printed; the exit status is 0 only for Success.
    return verdict == CConnectionTest::EVerdict::Success ? 0 : 1;
}

CCliRegistrar g_sync("sync", kSyncUsage, Sync);
CCliRegistrar g_test("test", kTestUsage, Test);
} // namespace

// Defined outside the anonymous namespace so that the groups command can reach it through
// CmdNntp.h.
int RunGroupsDownload(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    args.ExpectEnd();
    RequireServer(host);
    CCatalogueHosts hosts;
    const CEngineContext context = CEngineContext::Installed();
    CSinkAbortDialog dialog(context);
    CGroupNNTP list(hosts, dialog, context);
    // The list download runs on this thread. A nonzero result goes through Failure, which is
    // silent for a stop.
    int result = list.RunWorker(host);
    if (result != 0)
        return Failure("groups download " + host, list, result);
    std::printf("%d news groups listed\n", list.GroupCounter());
    return 0;
}
