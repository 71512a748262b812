// tarnwick-cli groups add|list: newsgroup rows of a server's list, entered by hand
// as the list download would insert them.
#include "app/CCliRegistry.h"
#include "app/cli/CliCatalogue.h"
#include "app/cli/CmdNntp.h"
#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CDbTransaction.h"
#include "db/CNewsSchema.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Help text for all three verbs, including download, which is implemented in CmdNntp.cpp and
// reached through RunGroupsDownload.
const char* const kUsage = "  groups add HOST NAME...\n"
                           "      add newsgroups to the server's list (names already listed are skipped)\n"
                           "  groups list HOST\n"
                           "  groups download HOST\n"
                           "      replace the server's list with the one the server sends (LIST)";

// Parts of letters, digits, "+", "-" and "_" joined by single dots, as news
// servers name newsgroups; nothing that could mean a path or a wildcard.
bool IsNewsgroupName(const std::string& name)
{
    // Checks the whole name before looking at characters: empty names, names over 255 bytes and
    // names that start or end with a dot fail here, so ".alt" and "alt." never reach the loop.
    if (name.empty() || name.size() > 255 || name.front() == '.' || name.back() == '.')
        return false;
    char previous = 0;
    for (char c : name)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '+' || c == '-' || c == '_';
        // A character outside the plain set passes only if it is a dot that does not follow
        // another dot. So "alt..bin" fails at the second dot, "alt.*" fails at '*', and any byte
        // above 0x7F fails.
        if (!plain && (c != '.' || previous == '.'))
            return false;
        previous = c;
    }
    return true;
}

int Add(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    std::vector<std::string> names = args.Rest();
    if (names.empty())
        throw CCliUsageError("missing NAME");
    // Every name is checked before the catalogue is opened, so one bad name rejects the whole
    // command and nothing is inserted.
    for (const std::string& name : names)
        if (!IsNewsgroupName(name))
            throw CCliUsageError(
                "\"" + name +
                "\" is not a newsgroup name: letters, digits, +, - and _ in parts joined by dots");
    CAfxDataAccessNNTP catalogue;
    const int serverId = RequireServerId(catalogue, host);
    // The list is read once, before the transaction. Names added in the loop are appended to it,
    // so "groups add h a.b a.b" inserts a.b only once.
    std::vector<std::string> listed = catalogue.ListNewsgroups(host);
    // Every insert runs inside this transaction. Commit is reached only after every AddNewsgroup
    // call has returned.
    CDbTransaction transaction(*catalogue.Connection());
    for (const std::string& name : names)
    {
        if (std::find(listed.begin(), listed.end(), name) != listed.end())
            continue;
        catalogue.AddNewsgroup(serverId, name);
        listed.push_back(name);
    }
    transaction.Commit();
    return 0;
}

int List(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    args.ExpectEnd();
    CAfxDataAccessNNTP catalogue;
    RequireServerId(catalogue, host);
    std::vector<std::string> names = catalogue.ListNewsgroups(host);
    // std::string ordering compares bytes, so "Alt.x" sorts before "alt.x".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        std::printf("%s%s\n", name.c_str(), catalogue.IsSubscribed(name, host) ? " (subscribed)" : "");
    return 0;
}

int Run(CCliArgs& args)
{
    // RunVerb picks the handler by verb; PrepareDataRoot is handed to it along with the table.
    return RunVerb("groups", args, {{"add", Add}, {"list", List}, {"download", RunGroupsDownload}},
                   PrepareDataRoot);
}

// Registered during static initialisation; kUsage is the help text for every groups verb.
CCliRegistrar g_register("groups", kUsage, Run);
} // namespace
