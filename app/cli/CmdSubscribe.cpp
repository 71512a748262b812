// tarnwick-cli subscribe|unsubscribe: file newsgroups under a category, or take
// them out again.
#include "app/CCliRegistry.h"
#include "app/cli/CliCatalogue.h"
#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"

#include <algorithm>
#include <filesystem>

namespace
{
const char* const kSubscribeUsage = "  subscribe HOST CATEGORY NAME...\n"
                                    "      the newsgroups must be in the server's list (groups add)";
const char* const kUnsubscribeUsage =
    "  unsubscribe HOST NAME...\n"
    "      asks first when a newsgroup has stored articles (--yes answers Yes)";

// Takes every argument not yet read by Next as a newsgroup name; none at all is a usage error,
// which the front end reports with the usage text and status 2.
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
    // The host is checked before its newsgroup list is read, and each name is then searched
    // linearly through that list.
    RequireServerId(catalogue, host);
    const std::vector<std::string> listed = catalogue.ListNewsgroups(host);
    for (const std::string& name : names)
        if (std::find(listed.begin(), listed.end(), name) == listed.end())
            RaiseError(name + " is not in the newsgroup list of " + host);
}

// Article files or pages, or decoded files, in the newsgroup's folder: every stored
// article keeps a file there beside the databases.
bool HasStoredArticles(const std::string& host, const std::string& newsgroup)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path folder = fs::path(GetDataRoot()) / host / newsgroup;
    // A missing or unreadable folder sets error, so the loop never runs and the answer is false;
    // an error while stepping also ends the walk with false.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        std::error_code ignored;
        // An empty Detach folder is not a stored article, but one with anything in it counts as
        // one.
        if (name == "Detach" && fs::is_empty(it->path(), ignored))
            continue;
        // Names starting with news. are the newsgroup's databases and are passed over; any other
        // entry counts as a stored article.
        if (name.rfind("news.", 0) == 0)
            continue;
        return true;
    }
    return false;
}

int Subscribe(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    const std::string category = args.Next("CATEGORY");
    const std::vector<std::string> names = Names(args);
    PrepareDataRoot();
    CAfxDataAccessNNTP catalogue;
    RequireListed(catalogue, host, names);
    // The category is checked after the names, so when both are wrong the unlisted newsgroup is
    // the one reported.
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
    // any_of stops at the first newsgroup with stored articles, and one question then covers all
    // the names.
    const bool stored = std::any_of(names.begin(), names.end(),
                                    [&](const std::string& name) { return HasStoredArticles(host, name); });
    // A No leaves every newsgroup subscribed and gives status 1.
    if (stored && !CliConfirm("All of the saved articles will be permanently deleted. Are you sure?"))
        return 1;
    // Newsgroups are taken out in the order given; a throw partway leaves the earlier ones already
    // unsubscribed.
    for (const std::string& name : names)
        catalogue.Unsubscribe(host, name);
    return 0;
}

// Static registrars add both commands during static initialisation, before main looks a command up
// by name.
CCliRegistrar g_subscribe("subscribe", kSubscribeUsage, Subscribe);
CCliRegistrar g_unsubscribe("unsubscribe", kUnsubscribeUsage, Unsubscribe);
} // namespace
