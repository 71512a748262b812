/*
 * Reads the uninstaller's three quoted fields from the raw command line and splits a backslash key
 * path into its parent and last part.
 */
#include "CCommandLineFields.h"

#include <cstring>
#include <string_view>

std::optional<CCommandLineFields> CCommandLineFields::Parse(const char* commandLine)
{
    if (!commandLine)
        return std::nullopt;
    // Three shortest quoted groups in order pair the quotes up one after another.
    std::string_view text(commandLine, std::strlen(commandLine));
    std::string values[3];
    size_t pos = 0;
    for (std::string& value : values)
    {
        size_t open = text.find('"', pos);
        if (open == std::string_view::npos)
            return std::nullopt;
        size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        // Quotes cannot be escaped and a pair of adjacent quotes gives an empty value; example: x
        // "a" y "b" "c" gives a, b and c.
        value.assign(text.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return CCommandLineFields{values[0], values[1], values[2]};
}

std::optional<std::pair<std::string, std::string>> CCommandLineFields::SplitKey(const std::string& key)
{
    std::string_view path = key;
    // Example: "A\B\C\" trims to "A\B\C" and splits into "A\B" and "C"; "A\" trims to "A", has no
    // backslash and gives nothing.
    while (!path.empty() && path.back() == '\\')
        path.remove_suffix(1);
    size_t split = path.rfind('\\');
    if (split == std::string_view::npos)
        return std::nullopt;
    return std::make_pair(std::string(path.substr(0, split)), std::string(path.substr(split + 1)));
}
