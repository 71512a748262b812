#pragma once
#include <cstdint>
#include <string>
#include <utility>

// Access to the per-user settings store: typed values (number = DWORD, text =
// string) under registry-style key paths, kept in one file in the .reg text form.
// Every call reads or writes the file afresh; nothing is cached.
class CEditReg
{
public:
    // "Software\Kelvane\Tarnwick2.0\" followed by the section name.
    static const char* const ProductKey;
    static std::string SectionKey(const std::string& section);
    static std::string AdvancedKey() { return SectionKey("Advanced"); }
    static std::string ScheduleKey() { return SectionKey("Schedule"); }
    static std::string UserKey() { return SectionKey("User"); }
    static std::string WorkSpaceKey() { return SectionKey("WorkSpace"); }

    // A DWORD as it is; a text of at most three characters parsed as an unsigned
    // decimal number. Anything else raises "Failed to read registry entry <key path>".
    uint32_t ReadNumber(const std::string& keyPath, const std::string& name) const;
    // A string value; anything else raises as above.
    std::string ReadText(const std::string& keyPath, const std::string& name) const;
    // Create the key when missing; false on failure, silently.
    bool WriteNumber(const std::string& keyPath, const std::string& name, uint32_t value) const;
    bool WriteText(const std::string& keyPath, const std::string& name, const std::string& value) const;
    // Width and height from "<pane>X" and "<pane>Y" of the WorkSpace section.
    std::pair<int, int> ReadPaneSize(const std::string& pane) const;
};
