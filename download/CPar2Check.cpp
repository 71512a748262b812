/*
 * Runs the external par2 program through posix_spawnp with its output captured in a pipe. Run maps
 * the exit status to an EResult, and ReadOutcome takes the needed block count and each target's
 * state from the printed text. Verify and Repair differ only in the verb they pass. The name
 * helpers compare lowercased names.
 */
#include "download/CPar2Check.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr size_t MaxOutput = 64 * 1024;

// par2's exit statuses.
constexpr int Par2Success = 0;
constexpr int Par2RepairPossible = 1;
constexpr int Par2RepairNotPossible = 2;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
} // namespace

int CPar2Check::RunProgram(const std::vector<std::string>& argv, std::string& output)
{
    int pipeFds[2];
    // O_CLOEXEC keeps both ends out of unrelated children; the dup2 actions give this child its
    // own stdout and stderr without that flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // stdin is /dev/null, so par2 can never wait for input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0)
    {
        ::close(pipeFds[0]);
        return -1;
    }
    char piece[8192];
    // Reads until end of file; any error other than EINTR stops reading, and the child is still
    // waited for.
    for (ssize_t length; (length = ::read(pipeFds[0], piece, sizeof piece)) != 0;)
    {
        if (length < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        output.append(piece, static_cast<size_t>(length));
        // Trimming only at twice the limit bounds memory without moving the buffer on every read;
        // the exact cut to MaxOutput follows after the wait.
        if (output.size() > 2 * MaxOutput)
            output.erase(0, output.size() - MaxOutput);
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    if (output.size() > MaxOutput)
        output.erase(0, output.size() - MaxOutput);
    // A child ended by a signal gives -1, like a failed spawn.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CPar2Check::SOutcome CPar2Check::Verify(const std::string& par2Path, const std::vector<std::string>& extra)
{
    return Run("verify", par2Path, extra);
}

CPar2Check::SOutcome CPar2Check::Repair(const std::string& par2Path, const std::vector<std::string>& extra)
{
    return Run("repair", par2Path, extra);
}

CPar2Check::SOutcome CPar2Check::Run(const char* verb, const std::string& par2Path,
                                     const std::vector<std::string>& extra)
{
    // Absolute paths: no name can be read as an option.
    std::vector<std::string> argv = {"par2", verb, "-q", "--", par2Path};
    argv.insert(argv.end(), extra.begin(), extra.end());
    SOutcome outcome;
    const int status = RunProgram(argv, outcome.output);
    // Every other status, including -1, becomes Failed.
    outcome.result = status == Par2Success             ? EResult::Intact
                     : status == Par2RepairPossible    ? EResult::Repairable
                     : status == Par2RepairNotPossible ? EResult::Unrepairable
                                                       : EResult::Failed;
    ReadOutcome(outcome);
    return outcome;
}

void CPar2Check::ReadOutcome(SOutcome& outcome)
{
    const std::string& text = outcome.output;
    const std::string need = "You need ";
    // For "You need 5 ...", blocksNeeded is 5; strtoull stops at the first non-digit.
    size_t at = text.find(need);
    if (at != std::string::npos)
        outcome.blocksNeeded = std::strtoull(text.c_str() + at + need.size(), nullptr, 10);
    // "Target: "name" - damaged. Found 3 of 4 data blocks." and "... - missing."
    for (size_t pos = text.find("Target: \""); pos != std::string::npos;
         pos = text.find("Target: \"", pos + 1))
    {
        // pos + 9 skips the 9 characters of Target: and its opening quote.
        size_t nameEnd = text.find('"', pos + 9);
        size_t lineEnd = text.find('\n', pos);
        // A name whose closing quote lies past the end of its line is skipped.
        if (nameEnd == std::string::npos || nameEnd > lineEnd)
            continue;
        // The state runs from the closing quote to the line end, so text on later lines is not
        // searched for damaged or missing.
        const std::string state = text.substr(nameEnd, lineEnd - nameEnd);
        outcome.targets.insert(text.substr(pos + 9, nameEnd - pos - 9));
        if (state.find("damaged") != std::string::npos || state.find("missing") != std::string::npos)
            outcome.damaged.insert(text.substr(pos + 9, nameEnd - pos - 9));
    }
}

uint64_t CPar2Check::VolumeBlocks(const std::string& name)
{
    const std::string lower = Lower(name);
    // For "x.vol03+04.par2", the '+' after ".vol" leads to "04", which parses to 4 because
    // strtoull stops at '.'. The index "x.par2" has no ".vol" and gives 0.
    size_t vol = lower.rfind(".vol");
    size_t plus = vol == std::string::npos ? vol : lower.find('+', vol);
    if (plus == std::string::npos || !EndsWith(lower, ".par2"))
        return 0;
    return std::strtoull(lower.c_str() + plus + 1, nullptr, 10);
}

bool CPar2Check::IsPar2Name(const std::string& name)
{
    return EndsWith(Lower(name), ".par2");
}
