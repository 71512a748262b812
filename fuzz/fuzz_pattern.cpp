// The pattern engine: a pattern, a NUL, then the text; the first byte picks the case
// setting. The step budget must end every search well within the time-out.
#include "text/CAfxRegExp.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool caseSensitive = data[0] & 1;
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t nul = input.find('\0');
    const std::string_view pattern = input.substr(0, nul);
    const std::string_view text = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    CAfxRegExp engine;
    if (engine.FindAll(pattern, text, caseSensitive))
        for (size_t m = 0; m < engine.GetMatchCount(); ++m)
            for (size_t g = 0; g < engine.GetGroupCount(m); ++g)
                engine.GetMatch(m, g);
    std::string replaced(text);
    engine.Replace(replaced, pattern, "<>", (data[0] & 2) != 0, caseSensitive);
    std::vector<std::string> pieces;
    engine.Split(pieces, text, pattern, (data[0] & 4) != 0);
    return 0;
}
