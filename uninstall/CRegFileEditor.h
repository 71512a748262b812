#pragma once
#include <string>

// Removes keys from the per-user settings file, which holds the registry in the
// .reg text form: a header line, then "[key path]" section lines each followed by
// its value lines. Key paths compare without regard to case, as in the registry.
class CRegFileEditor
{
public:
    // $TARNWICK_CONFIG_DIR/settings.reg, else $XDG_CONFIG_HOME/Kelvane/settings.reg,
    // else ~/.config/Kelvane/settings.reg; empty when none of them can be formed.
    static std::string SettingsPath();

    // Drops the section of keyPath and of every key below it (a section runs up to
    // the next section line); every other byte of the text stays as it was.
    // Returns the number of sections dropped.
    static size_t DeleteKeyTree(std::string& text, const std::string& keyPath);

    // The same on the file, rewritten through a temporary file and a rename under
    // the store's lock; the file is left untouched when nothing matches or any
    // write fails. True when sections were removed.
    static bool DeleteKeyTreeInFile(const std::string& path, const std::string& keyPath);
};
