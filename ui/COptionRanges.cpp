#include "ui/COptionRanges.h"

#include "core/CEditReg.h"
#include "core/CSettingRanges.h"

const char* const COptionRanges::IntegerMessage = "Please enter an integer.";

// The pages name a value without its section; the names do not repeat across
// the three sections, and on/off flags are no typed fields.
std::optional<COptionRange> COptionRanges::Find(const std::string& name)
{
    for (const char* section : {"User", "Advanced", "Schedule"})
        if (std::optional<SSettingRange> range = CSettingRanges::Find(CEditReg::SectionKey(section), name))
            if (range->highest > 1)
                return COptionRange{static_cast<int>(range->lowest), static_cast<int>(range->highest)};
    return std::nullopt;
}

std::string COptionRanges::RangeMessage(const COptionRange& range)
{
    return "Please enter an integer between " + std::to_string(range.minimum) + " and " +
           std::to_string(range.maximum) + ".";
}
