#pragma once
#include <optional>
#include <string>

// The value ranges the option pages enforce, by setting name, as the engine's
// range table holds them.
struct COptionRange
{
    int minimum = 0;
    int maximum = 0;
};

class COptionRanges
{
public:
    // The range of a range-checked setting ("SplitSize", "ConnectTimeout", ...),
    // nothing for a setting without one.
    static std::optional<COptionRange> Find(const std::string& name);
    // "Please enter an integer between %1 and %2." with the bounds filled in.
    static std::string RangeMessage(const COptionRange& range);
    // Shown when the text is not a number at all.
    static const char* const IntegerMessage;
};
