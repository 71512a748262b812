#include "text/CTime.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace
{
bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

// mktime reads the zone file again on every call (a stat each time): for
// standard time the offset of an hour of a day is looked up once and then
// added to the zone-free conversion. Keyed by hour so that a change of the
// zone's standard offset in the past is still met where mktime meets it.
bool CachedStandardTime(const std::tm& fields, std::time_t& value)
{
    static thread_local std::unordered_map<long long, long long> offsets;
    // A zone set by TZ (and tzset) since the last call starts the table again.
    static thread_local std::string zone;
    const char* tz = std::getenv("TZ");
    const std::string current = (tz ? tz : "") + std::string(1, '\0') + std::to_string(timezone);
    if (current != zone)
    {
        offsets.clear();
        zone = current;
    }
    const long long key =
        ((static_cast<long long>(fields.tm_year) * 12 + fields.tm_mon) * 31 + fields.tm_mday) * 24 +
        fields.tm_hour;
    std::tm copy = fields;
    const std::time_t universal = timegm(&copy);
    auto found = offsets.find(key);
    if (found != offsets.end())
    {
        value = universal + static_cast<std::time_t>(found->second);
        return true;
    }
    copy = fields;
    errno = 0;
    value = std::mktime(&copy);
    if (value == static_cast<std::time_t>(-1) && errno != 0)
        return false;
    if (offsets.size() > 100000)
        offsets.clear();
    offsets.emplace(key, static_cast<long long>(value - universal));
    return true;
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
    if (dst == DstOff)
    {
        std::time_t value = 0;
        if (!CachedStandardTime(fields, value))
            throw std::invalid_argument("");
        m_time = value;
        return;
    }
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
