#pragma once
#include "core/CArchiveConfig.h"

// The Schedule section: the timer switch, weekdays, hours and the interval.
// Every entry is also an extra entry under the same name.
class CArchiveSchedule : public CArchiveConfig
{
public:
    CArchiveSchedule();
    // True when the extra entry "ActivateSchedule" holds 1.
    bool IsScheduleActive() const;

    static const char* const DayNames[7];
    static const int DayControls[7];
    static const int HourControls[24];
    // "00" … "23"
    static std::string HourName(int hour);
};
