#pragma once
#include "text/CTime.h"

#include <string>
#include <vector>

// A CTime read from an article date text in one of ten accepted forms, optionally moved by the
// time zone the text names, and written back in the stored form.
class CTimeEx : public CTime
{
public:
    // How a date text with a zone becomes a time value.
    enum EMode
    {
        ModeLocal = 0,    // fields taken as local time, zone ignored
        ModeUtcClock = 1, // shows the UTC clock reading when formatted in local standard time
        ModeMoment = 2,   // the article's moment itself
    };

    // The current time.
    CTimeEx();
    explicit CTimeEx(std::int64_t time);
    CTimeEx(int year, int month, int day, int hour, int minute, int second, EDst dst = DstAuto);
    // Raises CCustomException "Time string is blank" / "Unsupported date format: <text>", or
    // std::invalid_argument for a field out of range (a month name outside the table included).
    CTimeEx(const std::string& dateText, int mode);

    // "%m/%d/%Y %I:%M:%S %p" in local time: the ArticleDate and LastCompactDate text.
    std::string Format() const;
    using CTime::Format;
    // The stored form wrapped as "CDate('%s')".
    std::string FormatDatabaseLiteral() const;
    // "YYYY-MM-DD HH:MM:SS" in local time: a column form whose text order is the time order.
    std::string FormatSortable() const;

    int IsZoneGiven() const { return m_zoneGiven; }
    int GetZoneHours() const { return m_zoneHours; }
    int GetZoneMinutes() const { return m_zoneMinutes; }
    const std::string& GetZoneSign() const { return m_zoneSign; }

    // 1 to 12 for "Jan" ... "Dec" (exact case), 0 for anything else.
    static int MonthNumber(const std::string& name);

private:
    struct SFields
    {
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    };
    struct SForm;
    static const SForm* Forms(size_t& count);

    void Parse(const std::string& dateText, int mode);
    void ApplyForm(const SForm& form, const std::vector<std::string>& groups, SFields& fields);
    void SetZoneByName(const std::string& name);
    void SetZoneByOffset(const std::string& sign, int hours, int minutes);

    int m_zoneGiven = 0;
    int m_zoneHours = 0;
    int m_zoneMinutes = 0;
    std::string m_zoneSign;
};
