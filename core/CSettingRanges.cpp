/*
 * Holds the allowed range of each numeric setting edited on the options pages and applies it when
 * settings are read. Find looks a setting up by its full key path and name. ReadInRange reads
 * through CEditReg and clamps the value when a range exists.
 */
#include "core/CSettingRanges.h"

#include "core/CCustomException.h"
#include "core/CEditReg.h"

#include <algorithm>
#include <array>

namespace
{
// Check boxes and radio buttons store 0 or 1.
constexpr SSettingRange Flag(const char* section, const char* name)
{
    return {section, name, 0, 1};
}

// Ranges of the options pages; the flags are check boxes and radio buttons.
constexpr std::array<SSettingRange, 44> Ranges{{
    {"Advanced", "ConnectTimeout", 10, 60},
    {"Advanced", "ReceiveTimeout", 10, 60},
    {"Advanced", "ConnectionRetry", 3, 10},
    {"Advanced", "ExpirationDays", 3, 365},
    {"Advanced", "CompactDatabaseFrequency", 1, 365},
    {"Advanced", "MaxArticleMegabytes", 1, 4096},
    {"Advanced", "ServerConnections", 1, 16},
    Flag("Advanced", "DefaultStyle"),
    Flag("Advanced", "OutlookStyle"),
    Flag("Advanced", "CompactDatabase"),
    {"User", "SplitSize", 50, 1000},
    {"Schedule", "EveryMinute", 1, 60},
    Flag("Schedule", "ActivateSchedule"),
    Flag("Schedule", "Mon"),
    Flag("Schedule", "Tue"),
    Flag("Schedule", "Wed"),
    Flag("Schedule", "Thu"),
    Flag("Schedule", "Fri"),
    Flag("Schedule", "Sat"),
    Flag("Schedule", "Sun"),
    Flag("Schedule", "00"),
    Flag("Schedule", "01"),
    Flag("Schedule", "02"),
    Flag("Schedule", "03"),
    Flag("Schedule", "04"),
    Flag("Schedule", "05"),
    Flag("Schedule", "06"),
    Flag("Schedule", "07"),
    Flag("Schedule", "08"),
    Flag("Schedule", "09"),
    Flag("Schedule", "10"),
    Flag("Schedule", "11"),
    Flag("Schedule", "12"),
    Flag("Schedule", "13"),
    Flag("Schedule", "14"),
    Flag("Schedule", "15"),
    Flag("Schedule", "16"),
    Flag("Schedule", "17"),
    Flag("Schedule", "18"),
    Flag("Schedule", "19"),
    Flag("Schedule", "20"),
    Flag("Schedule", "21"),
    Flag("Schedule", "22"),
    Flag("Schedule", "23"),
}};
} // namespace

uint32_t SSettingRange::Clamp(uint32_t value) const
{
    // A value outside the range is pulled to the nearest bound: for SplitSize, 2000 becomes 1000
    // and 20 becomes 50.
    return std::clamp(value, lowest, highest);
}

std::string SSettingRange::OutOfRangeText() const
{
    // For ConnectTimeout this gives "Please enter an integer between 10 and 60.".
    return "Please enter an integer between " + std::to_string(lowest) + " and " + std::to_string(highest) +
           ".";
}

std::optional<SSettingRange> CSettingRanges::Find(const std::string& keyPath, const std::string& name)
{
    // A linear search compares the name and the section's full key.
    // Find(CEditReg::SectionKey("User"), "SplitSize") yields 50 to 1000, while a key path spelled
    // any other way finds nothing.
    for (const SSettingRange& range : Ranges)
        if (range.name == name && CEditReg::SectionKey(range.section) == keyPath)
            return range;
    return std::nullopt;
}

uint32_t CSettingRanges::ReadInRange(const CEditReg& settings, const std::string& keyPath,
                                     const std::string& name)
{
    const uint32_t value = settings.ReadNumber(keyPath, name);
    const std::optional<SSettingRange> range = Find(keyPath, name);
    // Settings without a range are returned as stored.
    return range ? range->Clamp(value) : value;
}

uint32_t CSettingRanges::ReadInRange(const CEditReg& settings, const std::string& keyPath,
                                     const std::string& name, uint32_t missing)
{
    try
    {
        // A read failure that raises CCustomException gives missing, which is returned unclamped;
        // other exceptions pass through.
        return ReadInRange(settings, keyPath, name);
    }
    catch (const CCustomException&)
    {
        return missing;
    }
}
