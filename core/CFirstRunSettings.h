#pragma once
#include <cstdint>
#include <string>
#include <vector>

// There is no installer: the first start writes a value, within its range, for
// every setting that is missing. Values that exist (even broken ones) stay.
class CFirstRunSettings
{
public:
    // One setting the program reads or writes, with its first-run value.
    struct SSetting
    {
        std::string section; // "Advanced", "Schedule", "User" or "WorkSpace"
        std::string name;
        bool isNumber;
        uint32_t number;
        std::string text;
        // The texts a text setting may hold; empty: any text.
        std::vector<std::string> choices;
    };

    // Returns the number of values written.
    static int EnsureAll();
    // Every setting of the program, in its section's order.
    static const std::vector<SSetting>& Known();
};
