// The date reader over an article's date text; the first byte picks the mode.
#include "core/CCustomException.h"
#include "text/CTimeEx.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const bool inUtc = [] { return ::setenv("TZ", "Europe/London", 1) == 0; }();
    (void)inUtc;
    const int mode = data[0] % 3;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    try
    {
        CTimeEx time(text, mode);
        time.Format();
        time.FormatSortable();
        time.FormatDatabaseLiteral();
    }
    catch (const CCustomException&)
    {
    }
    catch (const std::invalid_argument&)
    {
    }
    return 0;
}
