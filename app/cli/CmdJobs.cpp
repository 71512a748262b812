// tarnwick-cli jobs: the autoscan job list, one "HOST NEWSGROUP" line per job, in
// the order the autoscan walks them.
#include "app/CCliRegistry.h"
#include "app/cli/CliCatalogue.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"

#include <cstdio>

namespace
{
const char* const kUsage = "  jobs\n"
                           "      the subscribed newsgroups of categories with autoscan on";

int Run(CCliArgs& args)
{
    args.ExpectEnd();
    PrepareDataRoot();
    CAfxDataAccessNNTP catalogue;
    for (const CScanStruct& job : catalogue.ListAutoscanJobs())
        std::printf("%s %s\n", job.host.c_str(), job.newsgroup.c_str());
    return 0;
}

CCliRegistrar g_register("jobs", kUsage, Run);
} // namespace
