#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

class CEditReg;

// The start-up decision on compaction, from the four settings of the Advanced
// section and the clock.
class IPrompt;

class CCompactStartup
{
public:
    using Clock = std::function<std::time_t()>;

    struct CValues
    {
        std::optional<std::string> lastCompactDate;
        std::optional<uint32_t> frequency;       // "CompactDatabaseFrequency", days
        std::optional<uint32_t> compactDatabase; // "CompactDatabase", 0 = automatic compaction off
        std::string compactStartup;              // "CompactStartup"; unreadable reads as empty
    };

    explicit CCompactStartup(
        const CEditReg& settings, Clock clock = [] { return std::time(nullptr); });

    CValues ReadValues() const;
    // Whole days from the last compaction to now, truncated toward zero; empty when
    // there was none (missing or unreadable date).
    static std::optional<int64_t> WholeDaysSince(const std::optional<std::string>& lastCompactDate,
                                                 std::time_t now);
    // A missing frequency or switch means automatic compaction is off; a missing
    // last date means never compacted.
    static bool ShouldCompact(const CValues& values, std::time_t now);

    // Runs compact (show the dialog, start the worker, return when the user has
    // closed it) when the decision says so, then records the date; a one-time
    // request is reset either way. Returns whether compaction ran.
    bool Run(const std::function<void()>& compact);

    // The menu's request: asks whether to compact at the next start and, on Yes,
    // records the request. Returns the answer.
    bool Request(IPrompt& prompt) const;

private:
    const CEditReg& m_settings;
    Clock m_clock;
};
