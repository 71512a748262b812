#include "NntpTestBed.h"

#include "core/CEditReg.h"
#include "core/Messages.h"

#include <algorithm>

// Looks the host up by exact key and returns a copy of its record, or nothing when the key is
// absent.
std::optional<CHostRecord> CTableHosts::FindHost(const std::string& host)
{
    auto found = records.find(host);
    if (found == records.end())
        return std::nullopt;
    return found->second;
}

NntpTestBed::NntpTestBed()
{
    // Two seconds to connect, two to receive and one retry, so connections that fail end the tests
    // quickly.
    SetTimeouts(2, 2, 1);
    CHostRecord& record = Host();
    record.host = "127.0.0.1";
    record.serverId = 1;
    record.port = server.Port();
    server.AddGroup("local.test", 1, 3);
}

void NntpTestBed::SetTimeouts(int connect, int receive, int retries)
{
    CEditReg settings;
    settings.WriteNumber(CEditReg::AdvancedKey(), "ConnectTimeout", static_cast<uint32_t>(connect));
    settings.WriteNumber(CEditReg::AdvancedKey(), "ReceiveTimeout", static_cast<uint32_t>(receive));
    settings.WriteNumber(CEditReg::AdvancedKey(), "ConnectionRetry", static_cast<uint32_t>(retries));
}

std::vector<std::string> NntpTestBed::LogLines() const
{
    return sink.Texts(Msg::UWM_LOG_APPEND);
}

bool NntpTestBed::Logged(const std::string& line) const
{
    std::vector<std::string> lines = LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

size_t NntpTestBed::CountPrefix(const std::string& prefix) const
{
    const std::vector<std::string> commands = server.Commands();
    // rfind at position 0 only tests whether the command starts with prefix; an empty prefix
    // counts every command.
    return static_cast<size_t>(std::count_if(commands.begin(), commands.end(),
                                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}
