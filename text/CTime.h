#pragma once
#include <cstdint>
#include <ctime>
#include <string>

// A point in time: signed seconds since 1970-01-01 00:00:00 UTC, turned into calendar fields
// through the C library's local time (which follows TZ).
class CTime
{
public:
    // Daylight-saving choice when building from calendar fields.
    enum EDst
    {
        DstOff = 0,
        DstOn = 1,
        DstAuto = -1, // worked out by the system
    };

    CTime() = default;
    explicit CTime(std::int64_t time) : m_time(time) {}
    // Local calendar fields; raises std::invalid_argument when a field is out of range
    // (year >= 1900, month 1-12, day 1-31, hour 0-23, minute and second 0-59) or the
    // system calendar cannot represent the date.
    CTime(int year, int month, int day, int hour, int minute, int second, EDst dst = DstAuto);

    static CTime GetCurrentTime();

    std::int64_t GetTime() const { return m_time; }
    // strftime format over the local calendar fields.
    std::string Format(const char* format) const;

protected:
    std::int64_t m_time = 0;
};
