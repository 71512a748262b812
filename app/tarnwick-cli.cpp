// tarnwick-cli: the headless front end over the engine.
#include "app/CCliRegistry.h"
#include "app/CCliSink.h"
#include "core/CCustomException.h"
#include "core/CFirstRunSettings.h"
#include "core/CSeams.h"
#include "core/CStderrPrompt.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace
{
// One prompt for the whole process: main sets terminal asking and any standing answer, then
// installs it through the seams for the command.
CStderrPrompt g_prompt;

void PrintUsage(FILE* out)
{
    std::fprintf(out, "Usage: tarnwick-cli [-C DIR] [--yes|--no] [--quiet] COMMAND [ARGS]\n\n"
                      "The data root is the current directory (-C DIR changes into DIR first); settings\n"
                      "come from $TARNWICK_CONFIG_DIR, else $XDG_CONFIG_HOME/Kelvane.\n"
                      "Commands that delete, and others the desktop program asks about first, ask\n"
                      "on a terminal; --yes answers Yes, --no answers No. Without a terminal the\n"
                      "answer is No: the question is printed and the exit status is 1.\n"
                      "--quiet prints no activity-log lines: a download prints its summary only.\n"
                      "Exit status: 0 success, 1 failure, 2 usage error.\n\nCommands:\n");
    for (const CCliCommand& command : CCliRegistry::All())
        std::fprintf(out, "%s\n", command.usage.c_str());
    std::fprintf(out, "\n'tarnwick-cli COMMAND --help' shows one command.\n");
}

// A command's own --help prints its usage and returns 0 before settings are prepared; otherwise
// usage errors give status 2 and every other caught exception gives 1.
int RunCommand(const CCliCommand& command, std::vector<std::string> rest)
{
    CCliArgs args(std::move(rest));
    if (args.WantsHelp())
    {
        std::printf("Usage:\n%s\n", command.usage.c_str());
        return 0;
    }
    try
    {
        // Settings are ensured inside the try, so a failure there is reported and gives status 1.
        CFirstRunSettings::EnsureAll();
        return command.run(args);
    }
    catch (const CCliUsageError& e)
    {
        std::fprintf(stderr, "tarnwick-cli %s: %s\nUsage:\n%s\n", command.name.c_str(), e.what(),
                     command.usage.c_str());
        return 2;
    }
    catch (const CCustomException& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
} // namespace

// No value clears the standing answer so questions are asked again; given both --yes and --no, the
// last one on the line wins.
void CliSetStandingAnswer(std::optional<bool> yes)
{
    if (!yes)
        g_prompt.SetStandingAnswer(std::nullopt);
    else
        g_prompt.SetStandingAnswer(*yes ? EAnswer::Yes : EAnswer::No);
}

int main(int argc, char** argv)
{
    // Options are read only up to the first argument that is not one; that argument names the
    // command, and everything after it, options included, goes to the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    bool quiet = false;
    g_prompt.SetAskTerminal(true);
    size_t i = 0;
    for (; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg == "-C")
        {
            if (i + 1 >= args.size())
            {
                std::fprintf(stderr, "tarnwick-cli: -C needs a folder\n");
                return 2;
            }
            // The change happens at once, so a second -C is relative to the first; the data root
            // is whatever directory is current afterwards.
            if (::chdir(args[i + 1].c_str()) != 0)
            {
                std::fprintf(stderr, "tarnwick-cli: cannot change into %s: %s\n", args[i + 1].c_str(),
                             std::strerror(errno));
                return 1;
            }
            ++i;
        }
        else if (arg == "--yes" || arg == "--no")
            CliSetStandingAnswer(arg == "--yes");
        else if (arg == "--quiet" || arg == "-q")
            quiet = true;
        else if (arg == "--help" || arg == "-h")
        {
            PrintUsage(stdout);
            return 0;
        }
        else
            break;
    }
    // No command after the options: usage goes to stderr with status 2.
    if (i >= args.size())
    {
        PrintUsage(stderr);
        return 2;
    }
    const CCliCommand* command = CCliRegistry::Find(args[i]);
    if (!command)
    {
        std::fprintf(stderr, "tarnwick-cli: unknown command '%s'\n\n", args[i].c_str());
        PrintUsage(stderr);
        return 2;
    }
    CCliSink sink;
    sink.SetQuiet(quiet);
    CScopedSeams seams(&sink, &g_prompt);
    // For -C /d --yes unsubscribe h g the loop breaks at i = 3, and the command gets {h, g}.
    return RunCommand(*command,
                      std::vector<std::string>(args.begin() + static_cast<long>(i) + 1, args.end()));
}
