/*
 * Checks CTimeEx parsing, formatting and range checks against fixed expectations. One table of
 * date texts drives two tests: each row gives the UTC moment expected in ModeMoment and whether
 * the text carries a zone. Each test pins the process time zone with CScopedTimeZone, so texts
 * without a zone, which are read as local time, have a known result. Blank and unsupported texts
 * raise CCustomException with a message, while out-of-range or overflowing fields raise
 * std::invalid_argument.
 */
#include "text/CTimeEx.h"
#include "TextTestSupport.h"
#include "core/CCustomException.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace
{
struct SDateCase
{
    const char* text;
    long long utc; // the moment, read in mode 2
    // Expected IsZoneGiven result: 1 when the text names an offset or zone, 0 when its fields are
    // read as local time.
    int zoneGiven;
};

// One case per form, in the forms' order, plus the zone-table and AM/PM cases.
const SDateCase kDates[] = {
    {"Mon, 05 Jun 2006 14:03:12 GMT", UtcSeconds(2006, 6, 5, 14, 3, 12), 1},
    {"2006-06-05T14:03:12.000+02:00", UtcSeconds(2006, 6, 5, 12, 3, 12), 1},
    {"Mon, 05 Jun 2006 14:03:12 +0200", UtcSeconds(2006, 6, 5, 12, 3, 12), 1},
    {"05 Jun 2006 14:03:12 +0200", UtcSeconds(2006, 6, 5, 12, 3, 12), 1},
    {"05 Jun 2006 14:03:12 EST", UtcSeconds(2006, 6, 5, 19, 3, 12), 1},
    {"05 Jun 06 14:03:12", UtcSeconds(2006, 6, 5, 14, 3, 12), 0},
    {"06/05/2006 02:03:12 PM", UtcSeconds(2006, 6, 5, 14, 3, 12), 0},
    {"2006 6 5 14 3 12", UtcSeconds(2006, 6, 5, 14, 3, 12), 0},
    {"Mon, 05 Jun 2006 14:03:12", UtcSeconds(2006, 6, 5, 14, 3, 12), 0},
    {"05 Jun 2006 14:03:12", UtcSeconds(2006, 6, 5, 14, 3, 12), 0},
    {"Mon, 5 Jun 2006 14:03:12 -0700 (PDT)", UtcSeconds(2006, 6, 5, 21, 3, 12), 1},
    {"Mon, 05 Jun 2006 14:03:12 UT", UtcSeconds(2006, 6, 5, 14, 3, 12), 1},
    {"Mon, 05 Jun 2006 14:03:12 NST", UtcSeconds(2006, 6, 5, 17, 33, 12), 1},
    {"Tue, 05 Dec 2006 14:03:12 AKST", UtcSeconds(2006, 12, 5, 23, 3, 12), 1},
    {"05 Jun 99 14:03:12", UtcSeconds(2099, 6, 5, 14, 3, 12), 0},
    {"06/05/2006 12:30:00 AM", UtcSeconds(2006, 6, 5, 0, 30, 0), 0},
    {"06/05/2006 12:30:00 PM", UtcSeconds(2006, 6, 5, 12, 30, 0), 0},
    {"06/05/2006 01:30:00 PM", UtcSeconds(2006, 6, 5, 13, 30, 0), 0},
    {"  \tDate is 2006-06-05T14:03:12.5-03:30 here ", UtcSeconds(2006, 6, 5, 17, 33, 12), 1},
};
} // namespace

TEST(CTimeExTest, ReadsEveryFormInUtc)
{
    REQUIRE_PATTERN_ENGINE();
    // With the zone at UTC0, rows without a zone also read as UTC, so every row's utc value
    // applies.
    CScopedTimeZone zone("UTC0");
    for (const SDateCase& c : kDates)
    {
        SCOPED_TRACE(c.text);
        const CTimeEx time(c.text, CTimeEx::ModeMoment);
        EXPECT_EQ(time.GetTime(), c.utc);
        EXPECT_EQ(time.IsZoneGiven(), c.zoneGiven);
    }
}

TEST(CTimeExTest, ModeTwoGivesTheMomentInAnyZone)
{
    REQUIRE_PATTERN_ENGINE();
    // POSIX zone strings: a northern zone with daylight rules, a half-hour offset east of UTC, and
    // a southern zone whose daylight saving spans the new year.
    for (const char* tz : {"EST5EDT,M3.2.0,M11.1.0", "IST-5:30", "NZST-12NZDT,M9.5.0,M4.1.0/3"})
    {
        CScopedTimeZone zone(tz);
        for (const SDateCase& c : kDates)
        {
            // Rows without a zone are read as local time and so shift with tz; only zoned rows
            // must give the same moment everywhere.
            if (!c.zoneGiven)
                continue;
            SCOPED_TRACE(std::string(tz) + " " + c.text);
            EXPECT_EQ(CTimeEx(c.text, CTimeEx::ModeMoment).GetTime(), c.utc);
        }
    }
}

TEST(CTimeExTest, ModesZeroAndOne)
{
    REQUIRE_PATTERN_ENGINE();
    CScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    const char* text = "Mon, 05 Jun 2006 14:03:12 +0200";
    // Mode 0: the fields as local time (daylight saving on in June).
    EXPECT_EQ(CTimeEx(text, CTimeEx::ModeLocal).GetTime(), UtcSeconds(2006, 6, 5, 18, 3, 12));
    // Mode 1: shows the UTC clock reading in local standard time (UTC-5).
    const CTimeEx utcClock(text, CTimeEx::ModeUtcClock);
    // The text's UTC clock is 12:03:12. Read as local standard time UTC-5, that is 17:03:12 UTC,
    // whereas ModeLocal takes 14:03:12 as local EDT (UTC-4) and gives 18:03:12.
    EXPECT_EQ(utcClock.GetTime(), UtcSeconds(2006, 6, 5, 17, 3, 12));
    EXPECT_EQ(utcClock.GetZoneHours(), 2);
    EXPECT_EQ(utcClock.GetZoneSign(), "+");
    // Without a zone every mode reads local time.
    EXPECT_EQ(CTimeEx("06/05/2006 02:03:12 PM", CTimeEx::ModeMoment).GetTime(),
              UtcSeconds(2006, 6, 5, 18, 3, 12));
    EXPECT_EQ(CTimeEx("06/05/2006 02:03:12 PM", CTimeEx::ModeUtcClock).GetTime(),
              UtcSeconds(2006, 6, 5, 18, 3, 12));

    // NDT is expected as UTC-2:30, so the hour and minute parts both carry the minus sign.
    const CTimeEx negative("05 Jun 2006 14:03:12 NDT", CTimeEx::ModeUtcClock);
    EXPECT_EQ(negative.GetZoneSign(), "-");
    EXPECT_EQ(negative.GetZoneHours(), -2);
    EXPECT_EQ(negative.GetZoneMinutes(), -30);
}

TEST(CTimeExTest, Failures)
{
    REQUIRE_PATTERN_ENGINE();
    CScopedTimeZone zone("UTC0");
    // Empty text and texts of only blanks, tabs, CR and LF are all rejected as blank.
    for (const char* blank : {"", "   ", " \t\r\n "})
    {
        try
        {
            CTimeEx time(blank, CTimeEx::ModeMoment);
            ADD_FAILURE() << "no error for a blank text";
        }
        catch (const CCustomException& e)
        {
            EXPECT_EQ(e.Message(), "Time string is blank");
        }
    }
    try
    {
        // Surrounding blanks are trimmed before the message is built, and a trailing Z is not an
        // accepted zone.
        CTimeEx time("  2006-06-05T14:03:12Z ", CTimeEx::ModeMoment);
        ADD_FAILURE() << "no error for an unsupported form";
    }
    catch (const CCustomException& e)
    {
        EXPECT_EQ(e.Message(), "Unsupported date format: 2006-06-05T14:03:12Z");
    }
    // Month names are case-sensitive; fields out of range; absurd numbers.
    for (const char* bad :
         {"05 JUN 2006 14:03:12", "05 Jun 2006 24:03:12", "05 Jun 2006 14:60:12", "32 Jun 2006 14:03:12",
          "2006 13 5 14 3 12", "1899 6 5 14 3 12", "0 Jun 2006 1:2:3",
          "99999999999999999999 Jun 2006 14:03:12", "01/13/2026 99999999999999999999:31:51 PM"})
    {
        SCOPED_TRACE(bad);
        // These raise std::invalid_argument: a month name in capitals, hour 24, minute 60, day 32
        // or 0, month 13, year 1899, and numbers too big for an integer.
        EXPECT_THROW(CTimeEx(bad, CTimeEx::ModeMoment), std::invalid_argument);
    }
}

TEST(CTimeExTest, StoredLiteralAndSortableForms)
{
    REQUIRE_PATTERN_ENGINE();
    CScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
    const CTimeEx time("Mon, 05 Jun 2006 14:03:12 -0400", CTimeEx::ModeMoment);
    // The -0400 text is 14:03:12 EDT, which is the zone set here, so the local fields come out
    // unchanged as 02:03:12 PM.
    EXPECT_EQ(time.Format(), "06/05/2006 02:03:12 PM");
    EXPECT_EQ(time.FormatDatabaseLiteral(), "CDate('06/05/2006 02:03:12 PM')");
    EXPECT_EQ(time.FormatSortable(), "2006-06-05 14:03:12");
    // The stored form reads back to the same moment.
    EXPECT_EQ(CTimeEx(time.Format(), CTimeEx::ModeMoment).GetTime(), time.GetTime());
    EXPECT_EQ(CTimeEx(2006, 1, 2, 0, 5, 9).FormatSortable(), "2006-01-02 00:05:09");
    // Hour 0 shows as 12 on the twelve-hour clock.
    EXPECT_EQ(CTimeEx(2006, 1, 2, 0, 5, 9).Format(), "01/02/2006 12:05:09 AM");
    // Sortable texts order like the moments.
    EXPECT_LT(CTimeEx(2006, 9, 30, 23, 0, 0).FormatSortable(),
              CTimeEx(2006, 10, 1, 1, 0, 0).FormatSortable());
}

TEST(CTimeExTest, FieldConstructorChecksRanges)
{
    CScopedTimeZone zone("UTC0");
    EXPECT_EQ(CTimeEx(2006, 6, 5, 14, 3, 12).GetTime(), UtcSeconds(2006, 6, 5, 14, 3, 12));
    // Times before 1970 give negative seconds rather than an error.
    EXPECT_EQ(CTimeEx(1969, 12, 31, 23, 59, 59).GetTime(), -1);
    EXPECT_THROW(CTimeEx(2006, 0, 5, 14, 3, 12), std::invalid_argument);
    EXPECT_THROW(CTimeEx(2006, 6, 5, 14, 3, 60), std::invalid_argument);
    EXPECT_EQ(CTimeEx::MonthNumber("Dec"), 12);
    // MonthNumber matches names case-sensitively and returns 0 when nothing matches.
    EXPECT_EQ(CTimeEx::MonthNumber("dec"), 0);
}
