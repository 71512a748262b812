#include "ui/COptionRanges.h"

#include <array>

namespace
{
struct CRangeRow
{
    const char* name;
    COptionRange range;
};

constexpr std::array<CRangeRow, 6> Ranges = {{
    {"SplitSize", {50, 1000}},
    {"ConnectTimeout", {10, 60}},
    {"ConnectionRetry", {3, 10}},
    {"ExpirationDays", {3, 365}},
    {"ReceiveTimeout", {10, 60}},
    {"EveryMinute", {1, 60}},
}};
} // namespace

const char* const COptionRanges::IntegerMessage = "Please enter an integer.";

std::optional<COptionRange> COptionRanges::Find(const std::string& name)
{
    for (const CRangeRow& row : Ranges)
        if (name == row.name)
            return row.range;
    return std::nullopt;
}

std::string COptionRanges::RangeMessage(const COptionRange& range)
{
    return "Please enter an integer between " + std::to_string(range.minimum) + " and " +
           std::to_string(range.maximum) + ".";
}
