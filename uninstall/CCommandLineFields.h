#pragma once
#include <optional>
#include <string>
#include <utility>

// The three double-quoted values of the uninstaller's command line.
struct CCommandLineFields
{
    std::string installFolder;
    std::string productName;
    std::string settingsKey;

    // The first three quoted values in order; text before, between and after them
    // is ignored. Nothing when the text holds fewer than six quote characters.
    static std::optional<CCommandLineFields> Parse(const char* commandLine);

    // Parent path and last component, split at the last backslash once trailing
    // backslashes are gone (the settings store reads "A\B\" as "A\B"); nothing when
    // no backslash is left, so a malformed key never widens what gets deleted.
    static std::optional<std::pair<std::string, std::string>> SplitKey(const std::string& key);
};
