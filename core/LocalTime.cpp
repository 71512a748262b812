#include "core/LocalTime.h"

std::string FormatStoredTime(std::time_t moment)
{
    std::tm local{};
    localtime_r(&moment, &local);
    char text[64];
    std::strftime(text, sizeof text, "%m/%d/%Y %I:%M:%S %p", &local);
    return text;
}

std::string FormatStoredTimeNow()
{
    return FormatStoredTime(std::time(nullptr));
}
