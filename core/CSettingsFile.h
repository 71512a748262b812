#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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
// file whole. Reads come from the file's lines held in memory, taken again when
// the file's identity, size or modification time has changed (a write by another
// process renames a new file into place), so a read parses nothing most of the time.
class CSettingsFile
{
public:
    // $TARNWICK_CONFIG_DIR/settings.reg, else $XDG_CONFIG_HOME/Kelvane/settings.reg,
    // else ~/.config/Kelvane/settings.reg.
    static std::string Path();

    // nullopt when the key or the value does not exist.
    static std::optional<CRegValue> Read(const std::string& keyPath, const std::string& name);
    static bool Write(const std::string& keyPath, const std::string& name, const CRegValue& value);
    // Several values of one section in one rewrite of the file (an options page's OK).
    static bool WriteSection(const std::string& keyPath,
                             const std::vector<std::pair<std::string, CRegValue>>& values);
    // One locked read-modify-write of the whole file.
    static bool Update(const std::function<void(std::vector<std::string>& lines)>& change);

    // The parsing and formatting rules, on text, for tests and tools.
    static std::optional<CRegValue> Find(const std::vector<std::string>& lines, const std::string& keyPath,
                                         const std::string& name);
    static void Set(std::vector<std::string>& lines, const std::string& keyPath, const std::string& name,
                    const CRegValue& value);
    static std::string FormatLine(const std::string& name, const CRegValue& value);

    // Called with a section's key path after a write of this process changed it,
    // on the writing thread and outside every lock of this class; a window hands it
    // on to its own thread. Returns an id for Unsubscribe.
    // The first subscription also takes note of the file as it is, for CheckForChanges.
    using Listener = std::function<void(const std::string& keyPath)>;
    static int Subscribe(Listener listener);
    static void Unsubscribe(int id);
    // Changes made by other processes (tarnwick-cli config set beside a running
    // desktop): reads the file, calls the listeners once for every section whose
    // values differ from what this process last saw (its own writes included), and
    // returns those key paths. A window calls it when it sees the file change.
    static std::vector<std::string> CheckForChanges();
};
