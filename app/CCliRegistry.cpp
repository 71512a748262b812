/*
 * Parses one command's arguments by consuming them. Each CCliArgs helper removes what it matches,
 * so a handler takes its flags and options, then its positionals with Next, and ends with
 * ExpectEnd or Rest to reject anything left over. Commands go into one process-wide list that is
 * kept sorted by name and searched by Find. RunVerb dispatches a subcommand over the same
 * CCliArgs, and CliConfirm routes a yes/no question through the prompt seam.
 */
#include "app/CCliRegistry.h"

#include "core/CSeams.h"

#include <algorithm>
#include <cstdio>

namespace
{
std::vector<CCliCommand>& Commands()
{
    // A function-local static is built on first use, so a CCliRegistrar in another file's static
    // initializer finds it constructed whatever the initialization order.
    static std::vector<CCliCommand> commands;
    return commands;
}
} // namespace

bool CCliArgs::Flag(const std::string& name)
{
    // Only an exact match counts, and only its first occurrence is removed; a repeated flag stays
    // behind for ExpectEnd to reject.
    auto it = std::find(m_args.begin(), m_args.end(), name);
    if (it == m_args.end())
        return false;
    m_args.erase(it);
    return true;
}

std::optional<std::string> CCliArgs::Option(const std::string& name)
{
    // All occurrences are gathered first, so a repeated option is a usage error rather than a
    // silent pick.
    std::vector<std::string> values = Options(name);
    if (values.size() > 1)
        throw CCliUsageError(name + " given more than once");
    if (values.empty())
        return std::nullopt;
    return values.front();
}

std::vector<std::string> CCliArgs::Options(const std::string& name)
{
    std::vector<std::string> values;
    // The index does not advance after an erase, because the next argument shifts into slot i. For
    // example ["--name","a","x"] gives values ["a"] and leaves ["x"].
    for (size_t i = 0; i < m_args.size();)
    {
        if (m_args[i] == name)
        {
            if (i + 1 >= m_args.size())
                throw CCliUsageError(name + " needs a value");
            values.push_back(m_args[i + 1]);
            m_args.erase(m_args.begin() + static_cast<long>(i), m_args.begin() + static_cast<long>(i) + 2);
        }
        else if (m_args[i].rfind(name + "=", 0) == 0)
        {
            // The prefix test at position 0 matches "--name=a" and yields "a"; "--name=" yields an
            // empty value.
            values.push_back(m_args[i].substr(name.size() + 1));
            m_args.erase(m_args.begin() + static_cast<long>(i));
        }
        else
            ++i;
    }
    return values;
}

std::string CCliArgs::Next(const std::string& what)
{
    for (size_t i = 0; i < m_args.size(); ++i)
    {
        // Arguments of the form "--x" are skipped as options not yet taken, so in
        // ["--text","host"] Next returns "host"; a bare "--" or "-h" counts as positional.
        if (m_args[i].rfind("--", 0) == 0 && m_args[i].size() > 2)
            continue;
        std::string value = m_args[i];
        m_args.erase(m_args.begin() + static_cast<long>(i));
        return value;
    }
    throw CCliUsageError("missing " + what);
}

std::vector<std::string> CCliArgs::Rest()
{
    // An option still here was never taken by the handler, so it is unknown.
    for (const std::string& arg : m_args)
        if (arg.rfind("--", 0) == 0 && arg.size() > 2)
            throw CCliUsageError("unknown option " + arg);
    std::vector<std::string> rest = std::move(m_args);
    // The moved-from vector is cleared so later calls see a defined, empty list.
    m_args.clear();
    return rest;
}

void CCliArgs::ExpectEnd()
{
    if (!m_args.empty())
        throw CCliUsageError("unexpected argument " + m_args.front());
}

bool CCliArgs::WantsHelp() const
{
    return std::find(m_args.begin(), m_args.end(), "--help") != m_args.end() ||
           std::find(m_args.begin(), m_args.end(), "-h") != m_args.end();
}

void CCliRegistry::Add(CCliCommand command)
{
    Commands().push_back(std::move(command));
    // Sorting after every Add keeps All in name order; std::sort is not stable, so for duplicate
    // names the one Find returns is unspecified.
    std::sort(Commands().begin(), Commands().end(),
              [](const CCliCommand& a, const CCliCommand& b) { return a.name < b.name; });
}

const std::vector<CCliCommand>& CCliRegistry::All()
{
    return Commands();
}

const CCliCommand* CCliRegistry::Find(const std::string& name)
{
    // The returned pointer points into the vector, and a later Add may move the elements.
    for (const CCliCommand& command : Commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

CCliRegistrar::CCliRegistrar(std::string name, std::string usage, std::function<int(CCliArgs&)> run)
{
    CCliRegistry::Add(CCliCommand{std::move(name), std::move(usage), std::move(run)});
}

int RunVerb(const std::string& command, CCliArgs& args, std::initializer_list<CCliVerb> verbs,
            const std::function<void()>& prepare)
{
    std::string names;
    // The list "add, list, ..." serves both as Next's text for a missing verb and in the
    // unknown-verb error.
    for (const CCliVerb& verb : verbs)
        names += (names.empty() ? "" : ", ") + std::string(verb.name);
    const std::string chosen = args.Next(names);
    for (const CCliVerb& verb : verbs)
        if (chosen == verb.name)
        {
            // prepare runs only once a verb has matched, so a wrong verb fails without touching
            // anything.
            if (prepare)
                prepare();
            return verb.run(args);
        }
    throw CCliUsageError("unknown " + command + " command " + chosen + " (one of " + names + ")");
}

bool CliConfirm(const std::string& question)
{
    if (CSeams::Prompt().Ask(question, "Warning", EButtons::YesNo) == EAnswer::Yes)
        return true;
    std::fprintf(stderr, "tarnwick-cli: not confirmed, nothing changed (--yes answers Yes)\n");
    return false;
}
