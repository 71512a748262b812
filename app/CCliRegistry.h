#pragma once
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A usage error: exit status 2 and the command's help.
class CCliUsageError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The arguments after the command name, with small helpers for options.
class CCliArgs
{
public:
    explicit CCliArgs(std::vector<std::string> args) : m_args(std::move(args)) {}
    // Removes "--name" and reports whether it was there.
    bool Flag(const std::string& name);
    // Removes "--name VALUE" (or "--name=VALUE") and returns VALUE.
    std::optional<std::string> Option(const std::string& name);
    // Every value of a repeatable option.
    std::vector<std::string> Options(const std::string& name);
    // The next positional argument; a usage error names what is missing.
    std::string Next(const std::string& what);
    bool Empty() const { return m_args.empty(); }
    // What is left; a usage error when an unknown "--option" remains.
    std::vector<std::string> Rest();
    // Usage error when anything is left.
    void ExpectEnd();
    bool WantsHelp() const;

private:
    std::vector<std::string> m_args;
};

struct CCliCommand
{
    std::string name;  // "config", "server", ...
    std::string usage; // one line per form, shown by --help
    std::function<int(CCliArgs&)> run;
};

class CCliRegistry
{
public:
    static void Add(CCliCommand command);
    static const std::vector<CCliCommand>& All();
    static const CCliCommand* Find(const std::string& name);
};

struct CCliVerb
{
    const char* name;
    std::function<int(CCliArgs&)> run;
};

// Takes the verb ("add", "list", ...) from args and runs its handler, after
// prepare when given; an unknown or missing verb is a usage error naming them.
int RunVerb(const std::string& command, CCliArgs& args, std::initializer_list<CCliVerb> verbs,
            const std::function<void()>& prepare = nullptr);

// Static registration from each command file of cli/.
struct CCliRegistrar
{
    CCliRegistrar(std::string name, std::string usage, std::function<int(CCliArgs&)> run);
};

// Standing answer to questions: --yes / --no on the command line.
void CliSetStandingAnswer(std::optional<bool> yes);

// Asks the question the window asks before a destructive command (Yes/No,
// "Warning"). False, with the reason on standard error, unless the answer is Yes.
bool CliConfirm(const std::string& question);
