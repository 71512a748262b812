#pragma once
#include <ctime>
#include <string>

// The temporary article pages "TWTemp*.html" in the system temporary folder,
// removed before each display by the age rule.
class CTempPages
{
public:
    // True when the minute part of the age (whole minutes minus 60 times whole
    // hours) is above 5: 7 minutes is old, 1 hour 4 minutes is not.
    static bool IsOld(long long ageSeconds);
    // Deletes every old page of folder; returns how many went.
    static int RemoveOld(const std::string& folder, std::time_t now = std::time(nullptr));
};
