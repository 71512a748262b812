#include "core/LocalTime.h"

#include <cstdio>

std::string FormatStoredTime(std::time_t moment)
{
    std::tm local{};
    localtime_r(&moment, &local);
    // Written by hand: strftime's %p follows the locale, the stored form must not.
    int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d %s", local.tm_mon + 1, local.tm_mday,
                  local.tm_year + 1900, hour12, local.tm_min, local.tm_sec, local.tm_hour < 12 ? "AM" : "PM");
    return text;
}

std::string FormatStoredTimeNow()
{
    return FormatStoredTime(std::time(nullptr));
}
