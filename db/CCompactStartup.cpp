/*
 * Decides at start-up whether to compact, using four settings under the Advanced key and an
 * injected clock, and records a one-time request made from the menu. Run reads the values and asks
 * ShouldCompact. When the answer is yes, it runs the supplied compaction and stamps
 * LastCompactDate. Either way, a pending CompactStartup of "Y" is reset to "N". Request writes "Y"
 * only after a Yes answer.
 */
#include "db/CCompactStartup.h"

#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/IPrompt.h"
#include "core/LocalTime.h"
#include "text/CTimeEx.h"

#include <stdexcept>

namespace
{
const char* const LastCompactDate = "LastCompactDate";
const char* const CompactDatabaseFrequency = "CompactDatabaseFrequency";
const char* const CompactDatabase = "CompactDatabase";
const char* const CompactStartup = "CompactStartup";

// A read that raises CCustomException becomes an empty optional, so a missing or unreadable value
// reads as absent; other exceptions pass through.
template <class F> auto ReadOrNothing(F&& read) -> std::optional<decltype(read())>
{
    try
    {
        return read();
    }
    catch (const CCustomException&)
    {
        return std::nullopt;
    }
}
} // namespace

CCompactStartup::CCompactStartup(const CEditReg& settings, Clock clock)
    : m_settings(settings), m_clock(std::move(clock))
{
}

CCompactStartup::CValues CCompactStartup::ReadValues() const
{
    const std::string key = CEditReg::AdvancedKey();
    CValues values;
    values.lastCompactDate = ReadOrNothing([&] { return m_settings.ReadText(key, LastCompactDate); });
    values.frequency = ReadOrNothing([&] { return m_settings.ReadNumber(key, CompactDatabaseFrequency); });
    values.compactDatabase = ReadOrNothing([&] { return m_settings.ReadNumber(key, CompactDatabase); });
    values.compactStartup =
        ReadOrNothing([&] { return m_settings.ReadText(key, CompactStartup); }).value_or("");
    return values;
}

std::optional<int64_t> CCompactStartup::WholeDaysSince(const std::optional<std::string>& lastCompactDate,
                                                       std::time_t now)
{
    if (!lastCompactDate)
        return std::nullopt;
    try
    {
        const int64_t last = CTimeEx(*lastCompactDate, CTimeEx::ModeUtcClock).GetTime();
        // Integer division truncates toward zero: 90000 seconds ago gives 1 day, while a date
        // 90000 seconds in the future gives -1.
        return (static_cast<int64_t>(now) - last) / 86400;
    }
    catch (const CCustomException&)
    {
        return std::nullopt;
    }
    catch (const std::invalid_argument&)
    {
        return std::nullopt;
    }
}

bool CCompactStartup::ShouldCompact(const CValues& values, std::time_t now)
{
    // A one-time request wins over the automatic settings.
    if (values.compactStartup == "Y")
        return true;
    if (!values.compactDatabase || *values.compactDatabase == 0 || !values.frequency)
        return false;
    const std::optional<int64_t> days = WholeDaysSince(values.lastCompactDate, now);
    // An absent or unparsable last date counts as never compacted, so compaction runs.
    if (!days)
        return true;
    // A last date in the future never triggers. With frequency 7, a compaction 6 days ago waits
    // and one 7 days ago runs; frequency 0 runs at every start.
    return *days >= 0 && *days >= static_cast<int64_t>(*values.frequency);
}

bool CCompactStartup::Run(const std::function<void()>& compact)
{
    const CValues values = ReadValues();
    const bool run = ShouldCompact(values, m_clock());
    const std::string key = CEditReg::AdvancedKey();
    if (run)
    {
        compact();
        // The clock is read again after compaction, so the stored date is when it finished.
        m_settings.WriteText(key, LastCompactDate, FormatStoredTime(m_clock()));
    }
    if (values.compactStartup == "Y")
        m_settings.WriteText(key, CompactStartup, "N");
    return run;
}

bool CCompactStartup::Request(IPrompt& prompt) const
{
    const EAnswer answer =
        prompt.Ask("Do you want to compact database when you start this program next time?", "Confirmation",
                   EButtons::YesNo);
    if (answer != EAnswer::Yes)
        return false;
    m_settings.WriteText(CEditReg::AdvancedKey(), CompactStartup, "Y");
    return true;
}
