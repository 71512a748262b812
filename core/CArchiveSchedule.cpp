/*
 * Registers the Schedule section's 33 number entries, each bound to its control from the day and
 * hour tables, and copies every one as an extra entry so its value can be looked up after Load.
 */
#include "core/CArchiveSchedule.h"

#include <cstdio>

const char* const CArchiveSchedule::DayNames[7] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const int CArchiveSchedule::DayControls[7] = {1060, 1065, 1088, 1089, 1090, 1091, 1092};
const int CArchiveSchedule::HourControls[24] = {1093, 1094, 1095, 1097, 1098, 1099, 1100, 1101,
                                                1102, 1103, 1113, 1105, 1118, 1120, 1122, 1124,
                                                1125, 1126, 1127, 1128, 1129, 1130, 1132, 1131};

std::string CArchiveSchedule::HourName(int hour)
{
    char name[8];
    // Two digits with a leading zero: 7 gives "07".
    std::snprintf(name, sizeof name, "%02d", hour);
    return name;
}

CArchiveSchedule::CArchiveSchedule() : CArchiveConfig("Schedule")
{
    AddNumber("ActivateSchedule", 1104);
    for (int day = 0; day < 7; ++day)
        AddNumber(DayNames[day], DayControls[day]);
    for (int hour = 0; hour < 24; ++hour)
        AddNumber(HourName(hour), HourControls[hour]);
    AddNumber("EveryMinute", 1133);
    for (const auto& [name, entry] : Bound())
        AddExtra(name, entry.kind);
}

bool CArchiveSchedule::IsScheduleActive() const
{
    // Before Load the extra copy holds 0, so this returns false.
    auto it = Extra().find("ActivateSchedule");
    return it != Extra().end() && it->second.number == 1;
}
