#pragma once
#include <cstdint>
#include <optional>
#include <string>

class CEditReg;

// The allowed values of the numeric settings: one table that the options
// dialogs, "config set" and the readers whose arithmetic depends on a value all
// use, so that none of them trusts the settings file to hold a sane number.
struct SSettingRange
{
    const char* section; // "Advanced", "Schedule" or "User"
    const char* name;
    uint32_t lowest;
    uint32_t highest;

    bool Contains(long long value) const { return value >= lowest && value <= highest; }
    uint32_t Clamp(uint32_t value) const;
    // The options dialogs' refusal: "Please enter an integer between 10 and 60."
    std::string OutOfRangeText() const;
};

class CSettingRanges
{
public:
    // The range of a value given its section key path; nothing for values without one.
    static std::optional<SSettingRange> Find(const std::string& keyPath, const std::string& name);
    // The stored number kept within its range whatever the file holds. Raises as
    // CEditReg::ReadNumber does when the value cannot be read.
    static uint32_t ReadInRange(const CEditReg& settings, const std::string& keyPath,
                                const std::string& name);
    // The same with a value to use when none is stored (settings newer than the file).
    static uint32_t ReadInRange(const CEditReg& settings, const std::string& keyPath, const std::string& name,
                                uint32_t missing);
};
