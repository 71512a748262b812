/*
 * Reads article date texts by trying a fixed list of pattern forms in order and turning the first
 * match's groups into calendar fields and a zone. Parse trims the text, resets the zone state, and
 * searches with one matcher per thread; ApplyForm then fills the fields and sets the zone through
 * SetZoneByName or SetZoneByOffset. The mode then decides whether the zone moves the value or the
 * fields are read as plain local time. The formatting methods write the value back as local
 * calendar text.
 */
#include "text/CTimeEx.h"

#include "core/CCustomException.h"
#include "core/LocalTime.h"
#include "text/CAfxRegExp.h"

#include <array>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace
{
constexpr int kNone = -1;

// Decimal value of a run of digits; saturates so that an absurd field fails the range check.
int ReadNumber(const std::string& digits)
{
    // Reading stops at the first non-digit, so "12x" gives 12 and an empty text gives 0.
    long long value = 0;
    for (char c : digits)
    {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(value);
}

struct SZone
{
    const char* name;
    int minutes; // east of UTC
};

// Minutes east of UTC: NST is -(3 * 60 + 30) = -210.
constexpr std::array<SZone, 17> kZones{{
    {"GMT", 0},
    {"NST", -(3 * 60 + 30)},
    {"NDT", -(2 * 60 + 30)},
    {"AST", -4 * 60},
    {"ADT", -3 * 60},
    {"EST", -5 * 60},
    {"EDT", -4 * 60},
    {"CST", -6 * 60},
    {"CDT", -5 * 60},
    {"MST", -7 * 60},
    {"MDT", -6 * 60},
    {"PST", -8 * 60},
    {"PDT", -7 * 60},
    {"AKST", -9 * 60},
    {"AKDT", -8 * 60},
    {"HAST", -10 * 60},
    {"HADT", -9 * 60},
}};

constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The computer's standard time-zone bias in minutes: UTC equals local standard time plus bias.
// Set by the mktime of a conversion, as tzset sets it (a second tzset would only look at the
// zone file again, once per overview line).
long StandardBiasMinutes()
{
    // timezone holds seconds west of UTC, so 18000 gives a bias of 300 minutes.
    return timezone / 60;
}
} // namespace

// One accepted date form: its pattern and which group holds which field (kNone: absent).
struct CTimeEx::SForm
{
    const char* pattern;
    int year, month, monthName, day, hour, minute, second;
    int zoneName, sign, zoneHours, zoneMinutes;
    int amPm;
    int yearBase; // added to the year group (two-digit years)
};

// Tried in this order; the first form found in the text wins.
const CTimeEx::SForm* CTimeEx::Forms(size_t& count)
{
    // Field numbers are zero-based group indexes. In the first form group 0 is the weekday word, 1
    // the day, 2 the month name and 3 the year. The form with yearBase 2000 reads two digits dd as
    // 2000 + dd.
    static const SForm forms[] = {
        {"{\\w}, {\\d+} {\\w} {\\d\\d\\d\\d} {\\d+}:{\\d+}:{\\d+} {\\w}", 3, kNone, 2, 1, 4, 5, 6, 7, kNone,
         kNone, kNone, kNone, 0},
        {"{\\d\\d\\d\\d}-{\\d+}-{\\d+}T{\\d+}:{\\d+}:{\\d+}\\.{\\d+}{(\\+|\\-)}{\\d\\d}:{\\d\\d}", 0, 1,
         kNone, 2, 3, 4, 5, kNone, 7, 8, 9, kNone, 0},
        {"{\\w}, {\\d+} {\\w} {\\d\\d\\d\\d} {\\d+}:{\\d+}:{\\d+} {(\\+|\\-)}{\\d\\d}{\\d\\d}", 3, kNone, 2,
         1, 4, 5, 6, kNone, 7, 8, 9, kNone, 0},
        {"{\\d+} {\\w} {\\d\\d\\d\\d} {\\d+}:{\\d+}:{\\d+} {(\\+|\\-)}{\\d\\d}{\\d\\d}", 2, kNone, 1, 0, 3, 4,
         5, kNone, 6, 7, 8, kNone, 0},
        {"{\\d+} {\\w} {\\d\\d\\d\\d} {\\d+}:{\\d+}:{\\d+} {\\w}", 2, kNone, 1, 0, 3, 4, 5, 6, kNone, kNone,
         kNone, kNone, 0},
        {"{\\d+} {\\w} {\\d\\d} {\\d+}(\\/|\\-|\\:){\\d+}(\\/|\\-|\\:){\\d+}", 2, kNone, 1, 0, 3, 4, 5, kNone,
         kNone, kNone, kNone, kNone, 2000},
        {"{\\d+}(\\/|\\-|\\:){\\d+}(\\/|\\-|\\:){\\d\\d\\d\\d} {\\d+}(\\/|\\-|\\:){\\d+}(\\/|\\-|\\:){\\d+} "
         "{\\w}",
         2, 0, kNone, 1, 3, 4, 5, kNone, kNone, kNone, kNone, 6, 0},
        {"{\\d\\d\\d\\d} {\\d+} {\\d+} {\\d+} {\\d+} {\\d+}", 0, 1, kNone, 2, 3, 4, 5, kNone, kNone, kNone,
         kNone, kNone, 0},
        {"\\w, {\\d+} {\\w} {\\d\\d\\d\\d} {\\d+}(\\/|\\-|\\:){\\d+}(\\/|\\-|\\:){\\d+}", 2, kNone, 1, 0, 3,
         4, 5, kNone, kNone, kNone, kNone, kNone, 0},
        {"{\\d+} {\\w} {\\d\\d\\d\\d} {\\d+}(\\/|\\-|\\:){\\d+}(\\/|\\-|\\:){\\d+}", 2, kNone, 1, 0, 3, 4, 5,
         kNone, kNone, kNone, kNone, kNone, 0},
    };
    count = sizeof forms / sizeof forms[0];
    return forms;
}

CTimeEx::CTimeEx() : CTime(GetCurrentTime()) {}

CTimeEx::CTimeEx(std::int64_t time) : CTime(time) {}

CTimeEx::CTimeEx(int year, int month, int day, int hour, int minute, int second, EDst dst)
    : CTime(year, month, day, hour, minute, second, dst)
{
}

CTimeEx::CTimeEx(const std::string& dateText, int mode)
{
    Parse(dateText, mode);
}

int CTimeEx::MonthNumber(const std::string& name)
{
    // Only the exact three-letter case matches; the 0 returned for anything else is later refused
    // by the CTime range check.
    for (size_t i = 0; i < kMonths.size(); ++i)
        if (name == kMonths[i])
            return static_cast<int>(i) + 1;
    return 0;
}

void CTimeEx::SetZoneByName(const std::string& name)
{
    // Cleared first, so an unknown name leaves an empty sign and a zero offset, which counts as
    // UTC.
    m_zoneSign.clear();
    m_zoneHours = 0;
    m_zoneMinutes = 0;
    for (const SZone& zone : kZones)
    {
        if (name != zone.name)
            continue;
        // Only the magnitude is split here: NST (-210) gives sign "-", hours 3 and minutes 30.
        // ApplyForm then negates both.
        m_zoneSign = zone.minutes < 0 ? "-" : "+";
        m_zoneHours = (zone.minutes < 0 ? -zone.minutes : zone.minutes) / 60;
        m_zoneMinutes = (zone.minutes < 0 ? -zone.minutes : zone.minutes) % 60;
        break;
    }
}

void CTimeEx::SetZoneByOffset(const std::string& sign, int hours, int minutes)
{
    m_zoneSign = sign;
    m_zoneHours = hours;
    m_zoneMinutes = minutes;
}

void CTimeEx::ApplyForm(const SForm& form, const std::vector<std::string>& groups, SFields& fields)
{
    // A group that the form does not have reads as 0.
    const auto number = [&](int group) { return group == kNone ? 0 : ReadNumber(groups[group]); };
    fields.year = number(form.year) + form.yearBase;
    // A month name, when the form has one, takes precedence over a numeric month group.
    fields.month = form.monthName != kNone ? MonthNumber(groups[form.monthName]) : number(form.month);
    fields.day = number(form.day);
    fields.hour = number(form.hour);
    fields.minute = number(form.minute);
    fields.second = number(form.second);
    if (form.amPm != kNone)
    {
        // Other words than AM/PM never occur in the stored form; the hour is then kept as read.
        const std::string& word = groups[form.amPm];
        // 12 AM becomes 0, PM turns 1 to 11 into 13 to 23, and 12 PM stays 12.
        if (word == "AM" && fields.hour == 12)
            fields.hour = 0;
        // An hour past 23 is refused either way; adding to it could overflow.
        else if (word == "PM" && fields.hour != 12 && fields.hour < 24)
            fields.hour += 12;
    }
    // A form without a zone clears m_zoneGiven, which sends Parse to the plain local conversion.
    if (form.zoneName != kNone)
        SetZoneByName(groups[form.zoneName]);
    else if (form.sign != kNone)
        SetZoneByOffset(groups[form.sign], number(form.zoneHours), number(form.zoneMinutes));
    else
        m_zoneGiven = 0;
    // Both parts carry the sign, so for "-0330" hours * 60 + minutes gives -3 * 60 - 30 = -210.
    if (m_zoneSign == "-")
    {
        m_zoneHours = -m_zoneHours;
        m_zoneMinutes = -m_zoneMinutes;
    }
}

void CTimeEx::Parse(const std::string& dateText, int mode)
{
    const char* blanks = " \t\r\n\v\f";
    const size_t first = dateText.find_first_not_of(blanks);
    if (first == std::string::npos)
        RaiseError("Time string is blank");
    // The last non-blank exists because the first one was found, so the length is at least 1.
    const std::string text = dateText.substr(first, dateText.find_last_not_of(blanks) - first + 1);

    // Defaults before any form is tried: a zone counts as given, with a zero offset.
    m_zoneGiven = 1;
    SetZoneByOffset("", 0, 0);

    size_t formCount = 0;
    const SForm* forms = Forms(formCount);
    // One matcher per thread keeps the ten compiled forms between calls: header
    // synchronization parses a date per overview line.
    static thread_local CAfxRegExp matcher;
    const SForm* used = nullptr;
    // The loop stops at the first form found, so a text that several forms match takes the
    // earliest one.
    for (size_t i = 0; i < formCount && used == nullptr; ++i)
        if (matcher.FindAll(forms[i].pattern, text, true))
            used = &forms[i];
    if (used == nullptr)
        RaiseError("Unsupported date format: " + text);

    std::vector<std::string> groups;
    const size_t groupCount = matcher.GetGroupCount(0);
    for (size_t j = 0; j < groupCount; ++j)
        groups.push_back(matcher.GetMatch(0, j));
    SFields fields;
    ApplyForm(*used, groups, fields);

    if (m_zoneGiven && (mode == ModeUtcClock || mode == ModeMoment))
    {
        // The fields are read as local standard time, and the zone offset in seconds is
        // subtracted. For 10:00 at +0200 the value is moved back 7200 s, so it reads 08:00 in
        // local standard time, which is the UTC clock reading.
        CTime standard(fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second,
                       DstOff);
        m_time = standard.GetTime() - static_cast<std::int64_t>(m_zoneHours * 60 + m_zoneMinutes) * 60;
        if (mode == ModeMoment)
        {
            const long bias = StandardBiasMinutes();
            // (bias / 60) * 60 + bias % 60 equals bias for either sign. With bias 300, "10:00
            // +0200" goes from 15:00 UTC (standard local 10:00) to 13:00 and then to 08:00 UTC,
            // which is the article's moment.
            m_time -= static_cast<std::int64_t>((bias / 60) * 60 + bias % 60) * 60;
        }
        return;
    }
    // Without a zone, or in ModeLocal, mktime decides daylight saving, and fields out of range
    // throw std::invalid_argument.
    m_time = CTime(fields.year, fields.month, fields.day, fields.hour, fields.minute, fields.second, DstAuto)
                 .GetTime();
}

std::string CTimeEx::Format() const
{
    return FormatStoredTime(static_cast<std::time_t>(m_time));
}

std::string CTimeEx::FormatDatabaseLiteral() const
{
    // The literal is the stored form text placed inside CDate('...').
    return "CDate('" + Format() + "')";
}

std::string CTimeEx::FormatSortable() const
{
    // Zero-padded fields in year-to-second order, formatted in local time by CTime::Format.
    return Format("%Y-%m-%d %H:%M:%S");
}
