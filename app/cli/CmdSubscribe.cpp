// tarnwick-cli subscribe|unsubscribe: file newsgroups under a category, or take
// them out again.
#include "app/CCliRegistry.h"
#include "app/cli/CliCatalogue.h"
#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"

#include <algorithm>

namespace
{
const char* const kSubscribeUsage = "  subscribe HOST CATEGORY NAME...\n"
                                    "      the newsgroups must be in the server's list (groups add)";
const char* const kUnsubscribeUsage = "  unsubscribe HOST NAME...";

std::vector<std::string> Names(CCliArgs& args)
{
    std::vector<std::string> names = args.Rest();
    if (names.empty())
        throw CCliUsageError("missing NAME");
    return names;
}

// Every name must be a newsgroup of the server's list; the first that is not fails.
void RequireListed(CAfxDataAccessNNTP& catalogue, const std::string& host,
                   const std::vector<std::string>& names)
{
    RequireServerId(catalogue, host);
    const std::vector<std::string> listed = catalogue.ListNewsgroups(host);
    for (const std::string& name : names)
        if (std::find(listed.begin(), listed.end(), name) == listed.end())
            RaiseError(name + " is not in the newsgroup list of " + host);
}

int Subscribe(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    const std::string category = args.Next("CATEGORY");
    const std::vector<std::string> names = Names(args);
    PrepareDataRoot();
    CAfxDataAccessNNTP catalogue;
    RequireListed(catalogue, host, names);
    const std::vector<std::string> categories = catalogue.ListCategories(host);
    if (std::find(categories.begin(), categories.end(), category) == categories.end())
        RaiseError("Unknown category " + category + " of " + host);
    catalogue.SubscribeAll(category, names, host);
    return 0;
}

int Unsubscribe(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    const std::vector<std::string> names = Names(args);
    PrepareDataRoot();
    CAfxDataAccessNNTP catalogue;
    RequireListed(catalogue, host, names);
    for (const std::string& name : names)
        catalogue.Unsubscribe(host, name);
    return 0;
}

CCliRegistrar g_subscribe("subscribe", kSubscribeUsage, Subscribe);
CCliRegistrar g_unsubscribe("unsubscribe", kUnsubscribeUsage, Unsubscribe);
} // namespace
