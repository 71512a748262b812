// tarnwick-cli category add|update|delete|list: the categories of one server.
#include "app/CCliRegistry.h"
#include "app/cli/CliCatalogue.h"
#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"

#include <algorithm>
#include <cstdio>

namespace
{
const char* const kUsage =
    "  category add HOST NAME [--expire DAYS] [--autoscan on|off] [--auto-expire on|off]\n"
    "               [--include WORD]... [--exclude WORD]...\n"
    "               [--include-subject on|off] [--include-body on|off]\n"
    "               [--exclude-subject on|off] [--exclude-body on|off]\n"
    "      --expire defaults to the ExpirationDays setting\n"
    "  category update HOST NAME [--name NEW] [the options of add; only those given change;\n"
    "               --include/--exclude replace their word list]\n"
    "  category delete HOST NAME\n"
    "      asks first (--yes answers Yes)\n"
    "  category list HOST";

bool Switch(const std::string& name, const std::string& value)
{
    // Accepts exactly on/yes/1 or off/no/0, with case counting, so "On" is a usage error naming
    // the option.
    if (value == "on" || value == "yes" || value == "1")
        return true;
    if (value == "off" || value == "no" || value == "0")
        return false;
    throw CCliUsageError(name + " takes on or off, not " + value);
}

void ApplySwitch(CCliArgs& args, const std::string& name, bool& target)
{
    // An absent option leaves the target as it is, which is how update keeps the stored value.
    if (auto value = args.Option(name))
        target = Switch(name, *value);
}

int Days(const std::string& text)
{
    // At most five digits keeps stoi within range, and a minus sign is refused, so a negative
    // value can only be the -1 set by add.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), ::isdigit))
        throw CCliUsageError("--expire takes a number of days, not " + text);
    return std::stoi(text);
}

std::string Joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : "\r\n") + word;
    return text;
}

void ApplyOptions(CCliArgs& args, CCategoryOptions& options)
{
    if (auto days = args.Option("--expire"))
        options.expiration = Days(*days);
    ApplySwitch(args, "--autoscan", options.autoScan);
    // autoExpire is an int; going through bool reads any nonzero value as on and writes back 1 or
    // 0.
    bool autoExpire = options.autoExpire != 0;
    ApplySwitch(args, "--auto-expire", autoExpire);
    options.autoExpire = autoExpire ? 1 : 0;
    ApplySwitch(args, "--include-subject", options.includeSubject);
    ApplySwitch(args, "--include-body", options.includeBody);
    ApplySwitch(args, "--exclude-subject", options.excludeSubject);
    ApplySwitch(args, "--exclude-body", options.excludeBody);
    // Every occurrence is taken, so the given words replace the whole list; with none, the list is
    // kept.
    if (auto words = args.Options("--include"); !words.empty())
        options.includeText = Joined(words);
    if (auto words = args.Options("--exclude"); !words.empty())
        options.excludeText = Joined(words);
}

bool HasCategory(CAfxDataAccessNNTP& catalogue, const std::string& host, const std::string& name)
{
    const std::vector<std::string> names = catalogue.ListCategories(host);
    return std::find(names.begin(), names.end(), name) != names.end();
}

int Add(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    CCategoryOptions options;
    options.name = args.Next("NAME");
    // -1 marks "--expire not given", since Days never returns a negative number.
    options.expiration = -1;
    ApplyOptions(args, options);
    args.ExpectEnd();
    if (options.name.empty())
        throw CCliUsageError("the category name is empty");
    // The default comes from the Advanced section's ExpirationDays setting.
    if (options.expiration < 0)
        options.expiration =
            static_cast<int>(CEditReg().ReadNumber(CEditReg::AdvancedKey(), "ExpirationDays"));
    CAfxDataAccessNNTP catalogue;
    // The id is unused; the call only raises for an unknown host before the name is checked.
    RequireServerId(catalogue, host);
    // The category dialog refuses a name the server's tree already shows.
    if (HasCategory(catalogue, host, options.name))
        RaiseError("Duplicate category name " + options.name + " found");
    catalogue.AddCategory(host, options);
    return 0;
}

int Update(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    const std::string oldName = args.Next("NAME");
    CAfxDataAccessNNTP catalogue;
    RequireServerId(catalogue, host);
    if (!HasCategory(catalogue, host, oldName))
        RaiseError("Unknown category " + oldName + " of " + host);
    CCategoryOptions options;
    // Loading the stored options first means only the options given change.
    catalogue.GetCategory(host, oldName, options);
    options.name = args.Option("--name").value_or(oldName);
    ApplyOptions(args, options);
    // Leftover arguments are rejected only after the catalogue lookups above.
    args.ExpectEnd();
    catalogue.UpdateCategory(host, oldName, options);
    return 0;
}

int Delete(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    const std::string name = args.Next("NAME");
    args.ExpectEnd();
    CAfxDataAccessNNTP catalogue;
    RequireServerId(catalogue, host);
    if (!HasCategory(catalogue, host, name))
        RaiseError("Unknown category " + name + " of " + host);
    // A declined answer returns 1 with nothing deleted.
    if (!CliConfirm("All the saved articles under this category will be permanently deleted. Are you sure?"))
        return 1;
    catalogue.DeleteCategory(host, name);
    return 0;
}

int List(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    args.ExpectEnd();
    CAfxDataAccessNNTP catalogue;
    // Unlike the other verbs, list makes no RequireServerId check.
    for (const std::string& name : catalogue.ListCategories(host))
        std::printf("%s\n", name.c_str());
    return 0;
}

int Run(CCliArgs& args)
{
    // PrepareDataRoot runs once a verb has matched, before its handler.
    return RunVerb("category", args, {{"add", Add}, {"update", Update}, {"delete", Delete}, {"list", List}},
                   PrepareDataRoot);
}

CCliRegistrar g_register("category", kUsage, Run);
} // namespace
