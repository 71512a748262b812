#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One typed registry value as held in the settings file.
struct CRegValue
{
    enum Kind
    {
        Number, // dword:xxxxxxxx
        Text,   // "…"
        Broken, // a line that names the value but cannot be read
    };
    Kind kind = Broken;
    uint32_t number = 0;
    std::string text;
};

// The per-user settings file in the .reg text form:
//   Windows Registry Editor Version 5.00
//   [Software\Kelvane\Tarnwick2.0\Advanced]
//   "ConnectTimeout"=dword:0000001e
//   "Name"="text with \" and \\"
// Key paths and value names compare without regard to case, as in the registry.
// Lines that cannot be understood are kept as they are. Every change rewrites
// the file through a temporary file and a rename, under a lock, so concurrent
// writers from threads or processes lose nothing and a crash leaves the previous
// file whole.
class CSettingsFile
{
public:
    // $TARNWICK_CONFIG_DIR/settings.reg, else $XDG_CONFIG_HOME/Kelvane/settings.reg,
    // else ~/.config/Kelvane/settings.reg.
    static std::string Path();

    // nullopt when the key or the value does not exist.
    static std::optional<CRegValue> Read(const std::string& keyPath, const std::string& name);
    static bool Write(const std::string& keyPath, const std::string& name, const CRegValue& value);
    // One locked read-modify-write of the whole file.
    static bool Update(const std::function<void(std::vector<std::string>& lines)>& change);

    // The parsing and formatting rules, on text, for tests and tools.
    static std::optional<CRegValue> Find(const std::vector<std::string>& lines, const std::string& keyPath,
                                         const std::string& name);
    static void Set(std::vector<std::string>& lines, const std::string& keyPath, const std::string& name,
                    const CRegValue& value);
    static std::string FormatLine(const std::string& name, const CRegValue& value);
};
