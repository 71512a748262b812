// tarnwick-cli server add|update|delete|list: the news servers of the catalogue.
#include "app/CCliRegistry.h"
#include "app/cli/CliCatalogue.h"
#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CNewsSchema.h"
#include "db/CServerSecrets.h"
#include "nntp/CTlsOptions.h"
#include "nntp/CTlsSession.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace
{
const char* const kUsage = "  server add HOST [--user NAME] [--password PW | --password-stdin]\n"
                           "             [--ras-entry ENTRY] [--ras-user NAME] [--ras-password PW]\n"
                           "             [--port N] [--tls none|tls|starttls] [--trusted-cert PEM|SHA256]\n"
                           "      --password-stdin reads the password from standard input, asking for it\n"
                           "      without echo on a terminal; a password given with --password or\n"
                           "      --ras-password shows in the process list. Passwords go to the desktop's\n"
                           "      secret store when there is one, else into the catalogue, whose data\n"
                           "      folder is then made readable by you alone. --trusted-cert takes a PEM\n"
                           "      file (its certificates are kept) or a SHA-256 fingerprint (64 hex digits)\n"
                           "  server update HOST [the same options; only those given change]\n"
                           "  server delete HOST\n"
                           "      also removes the server's categories and newsgroup list; asks first\n"
                           "  server list [--all]\n"
                           "      host, port, TLS mode, user and the number of listed newsgroups;\n"
                           "      --all includes the hidden row named default";

// --port N, --tls none|tls|starttls, --trusted-cert PEM-FILE|SHA256-FINGERPRINT.
void ApplyTransportOptions(CCliArgs& args, CServerRecord& server)
{
    if (auto port = args.Option("--port"))
    {
        int value = 0;
        // The whole string must parse: "80x" fails the end check, "70000" fails the upper bound,
        // and "-1" fails value < 1.
        auto [end, error] = std::from_chars(port->data(), port->data() + port->size(), value);
        if (error != std::errc() || end != port->data() + port->size() || value < 1 || value > 65535)
            throw CCliUsageError("--port needs a number from 1 to 65535");
        server.port = value;
    }
    if (auto mode = args.Option("--tls"))
    {
        // The parsed mode serves only as a check; the record keeps the option's text as typed.
        ETlsMode parsed;
        if (!ParseTlsMode(*mode, parsed))
            throw CCliUsageError("--tls takes none, tls or starttls");
        server.tlsMode = *mode;
    }
    // Checked now rather than at the next connection; a file's certificates are kept,
    // not its path. An empty value removes the trusted certificate.
    if (auto trusted = args.Option("--trusted-cert"))
    {
        std::string kept;
        std::string error;
        // An empty value skips PrepareTrusted and leaves kept empty, which clears the stored
        // certificate.
        if (!trusted->empty() && !CTlsSession::PrepareTrusted(*trusted, kept, error))
            throw CCliUsageError(error);
        server.trustedCertificate = kept;
    }
}

// One line of standard input; on a terminal asked for, without echo.
bool ReadPassword(std::string& password)
{
    // When input is not a terminal, a single line is read with no prompt and no terminal change.
    if (!::isatty(STDIN_FILENO))
        return static_cast<bool>(std::getline(std::cin, password));
    termios before{};
    // If tcgetattr fails, the prompt still appears but echo stays on, and nothing is restored
    // afterwards.
    const bool quiet = ::tcgetattr(STDIN_FILENO, &before) == 0;
    if (quiet)
    {
        termios silent = before;
        // Only ECHO is cleared; line editing and signals still work while the password is typed.
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    }
    std::fprintf(stderr, "Password: ");
    std::fflush(stderr);
    const bool read = static_cast<bool>(std::getline(std::cin, password));
    // Echo is restored first. The newline then stands in for the Enter key the user pressed, which
    // was not echoed.
    if (quiet)
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    std::fprintf(stderr, "\n");
    return read;
}

// Where the passwords went, said once: without a secret store they stay in the catalogue.
void TellWhereSecretsAre()
{
    // Printed only when TakeNotice returns text.
    const std::string notice = CServerSecrets::TakeNotice();
    if (!notice.empty())
        std::fprintf(stderr, "%s\n", notice.c_str());
}

// Applies the options given on the command line to a server record.
void ApplyOptions(CCliArgs& args, CServerRecord& server)
{
    // Each field changes only if its option was given, which is what lets update keep everything
    // else.
    if (auto user = args.Option("--user"))
        server.userId = *user;
    const bool fromStdin = args.Flag("--password-stdin");
    if (auto password = args.Option("--password"))
    {
        // The conflict is detected only when --password is present; --password-stdin alone goes to
        // the branch below.
        if (fromStdin)
            throw CCliUsageError("--password and --password-stdin exclude each other");
        server.password = *password;
    }
    else if (fromStdin && !ReadPassword(server.password))
        throw CCliUsageError("no password on standard input");
    if (auto entry = args.Option("--ras-entry"))
        server.rasEntry = *entry;
    if (auto user = args.Option("--ras-user"))
        server.rasUserId = *user;
    if (auto password = args.Option("--ras-password"))
        server.rasPassword = *password;
    ApplyTransportOptions(args, server);
}

std::string HostArgument(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    // The host names a folder of the data root.
    if (!IsSafeComponent(host))
        throw CCliUsageError("the host name " + host + " cannot be used as a folder name");
    return host;
}

int Add(CCliArgs& args)
{
    CServerRecord server;
    server.host = HostArgument(args);
    // Set before ApplyOptions, so --ras-entry replaces this default.
    server.rasEntry = "Default";
    ApplyOptions(args, server);
    args.ExpectEnd();
    CAfxDataAccessNNTP catalogue;
    // The exit status is 1 when AddHost returns false; the secrets notice is printed either way.
    const bool added = catalogue.AddHost(server);
    TellWhereSecretsAre();
    return added ? 0 : 1;
}

int Update(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    CAfxDataAccessNNTP catalogue;
    CServerRecord server;
    // Update starts from the stored record, so options not given keep their stored values.
    if (!catalogue.GetHost(host, server))
        RaiseUnknownServer(host);
    ApplyOptions(args, server);
    args.ExpectEnd();
    catalogue.UpdateHost(server);
    TellWhereSecretsAre();
    return 0;
}

int Delete(CCliArgs& args)
{
    const std::string host = args.Next("HOST");
    args.ExpectEnd();
    CAfxDataAccessNNTP catalogue;
    RequireServerId(catalogue, host);
    // Asked only after the server is found. A refusal exits 1 with nothing deleted.
    if (!CliConfirm("All the saved articles will be permanently deleted. Are you sure?"))
        return 1;
    catalogue.DeleteServer(host);
    return 0;
}

// Rows in columns as wide as their widest cell, two blanks apart.
void PrintColumns(const std::vector<std::vector<std::string>>& rows)
{
    // rows must have at least one row, and no row may be longer than the first; List always passes
    // the header row first.
    std::vector<size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    for (const auto& row : rows)
    {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? row[i] + std::string(widths[i] - row[i].size() + 2, ' ') : row[i];
        std::printf("%s\n", line.c_str());
    }
}

int List(CCliArgs& args)
{
    const bool all = args.Flag("--all");
    args.ExpectEnd();
    CAfxDataAccessNNTP catalogue;
    std::vector<std::vector<std::string>> rows{{"HOST", "PORT", "TLS", "USER", "NEWSGROUPS"}};
    // --all switches to ListAllHosts, which includes the hidden row named default.
    for (const std::string& host : all ? catalogue.ListAllHosts() : catalogue.ListServers())
    {
        CServerRecord server;
        catalogue.GetHost(host, server);
        // An empty TLS mode prints as "none" and an empty user as "-".
        rows.push_back({host, std::to_string(server.port), server.tlsMode.empty() ? "none" : server.tlsMode,
                        server.userId.empty() ? "-" : server.userId,
                        std::to_string(catalogue.CountNewsgroups(host))});
    }
    PrintColumns(rows);
    return 0;
}

int Run(CCliArgs& args)
{
    // Each verb has its handler here; RunVerb is given PrepareDataRoot together with the table.
    return RunVerb("server", args, {{"add", Add}, {"update", Update}, {"delete", Delete}, {"list", List}},
                   PrepareDataRoot);
}

// Registered during static initialisation under the name "server".
CCliRegistrar g_register("server", kUsage, Run);
} // namespace
