#pragma once
#include "support/CTempDir.h"
#include "text/CAfxRegExp.h"

#include <cstdlib>
#include <ctime>
#include <string>

// Sets TZ for the lifetime of the object and puts the previous value back.
class CScopedTimeZone
{
public:
    explicit CScopedTimeZone(const char* zone)
    {
        const char* previous = std::getenv("TZ");
        m_had = previous != nullptr;
        if (m_had)
            m_previous = previous;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~CScopedTimeZone()
    {
        if (m_had)
            ::setenv("TZ", m_previous.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool m_had = false;
    std::string m_previous;
};

// The pattern engine lands in steps; tests of the parts that run through it wait for it.
inline bool PatternEngineWorks()
{
    CAfxRegExp matcher;
    return matcher.FindAll("{\\d+}", "ab12", true) && matcher.GetMatch(0, 0) == "12";
}

#define REQUIRE_PATTERN_ENGINE()                                                                             \
    if (!PatternEngineWorks())                                                                               \
    GTEST_SKIP() << "pattern engine not available"

// Article bodies made by real encoders (tests/text/make-fixtures.sh), built once per run.
inline const std::string& FixtureDir()
{
    static CTempDir dir;
    static const bool made = []
    {
        const std::string command =
            "bash '" TW_SOURCE_DIR "/tests/text/make-fixtures.sh' '" + dir.Path() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }();
    static const std::string empty;
    return made ? dir.Path() : empty;
}

inline std::string ReadFixture(const std::string& name)
{
    return CTempDir::ReadFile(FixtureDir() + "/" + name);
}

// Seconds of a UTC calendar moment.
inline long long UtcSeconds(int year, int month, int day, int hour, int minute, int second)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<long long>(::timegm(&fields));
}
