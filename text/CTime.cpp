#include "text/CTime.h"

#include <cerrno>
#include <stdexcept>

namespace
{
bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}
} // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second, EDst dst)
{
    // The year cap keeps tm_year in range; every date form carries at most four year digits.
    if (!InRange(year, 1900, 9999) || !InRange(month, 1, 12) || !InRange(day, 1, 31) ||
        !InRange(hour, 0, 23) || !InRange(minute, 0, 59) || !InRange(second, 0, 59))
        throw std::invalid_argument("");
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = dst;
    // mktime returns -1 both for failure and for one real second before the epoch; errno tells.
    errno = 0;
    const std::time_t value = std::mktime(&fields);
    if (value == static_cast<std::time_t>(-1) && errno != 0)
        throw std::invalid_argument("");
    m_time = value;
}

CTime CTime::GetCurrentTime()
{
    return CTime(static_cast<std::int64_t>(std::time(nullptr)));
}

std::string CTime::Format(const char* format) const
{
    const std::time_t value = static_cast<std::time_t>(m_time);
    std::tm local{};
    if (localtime_r(&value, &local) == nullptr)
        return {};
    char text[128];
    const size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}
