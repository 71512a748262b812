#pragma once
#include "core/CEditReg.h"

#include <map>
#include <optional>
#include <string>

class IOptionPage;

// One value of a section as held in memory.
struct CArchiveStruct
{
    enum
    {
        TextKind = 0,
        NumberKind = 1
    };
    int kind = TextKind;
    std::string text;
    int number = 0;
    int control = 0; // dialog control bound to the value; 0 = not bound
    // Shown for a number the settings file does not hold yet (a setting newer
    // than the file); without it a missing value is an error.
    std::optional<uint32_t> missing;
};

// A settings section: the entries an option page edits (bound) and the entries
// looked up by name after loading (extra).
class CArchiveConfig
{
public:
    explicit CArchiveConfig(const std::string& section);
    virtual ~CArchiveConfig() = default;

    // Reads every bound entry with a control (showing it on the page when given),
    // sets the loaded flag, then reads every extra entry. A failed read propagates.
    void Load(IOptionPage* page);
    // Takes every bound entry's value from its control.
    void CollectControls(const IOptionPage& page);
    // Writes every bound entry with a control.
    void Save() const;

    const std::string& KeyPath() const { return m_keyPath; }
    bool IsLoaded() const { return m_loaded != 0; }
    std::map<std::string, CArchiveStruct>& Bound() { return m_bound; }
    const std::map<std::string, CArchiveStruct>& Bound() const { return m_bound; }
    const std::map<std::string, CArchiveStruct>& Extra() const { return m_extra; }
    // A bound entry by value name; raises when the section has none of that name.
    CArchiveStruct& Entry(const std::string& name);

protected:
    void AddNumber(const std::string& name, int control, std::optional<uint32_t> missing = std::nullopt);
    void AddText(const std::string& name, int control);
    void AddExtra(const std::string& name, int kind);

private:
    void ReadEntry(CArchiveStruct& entry, const std::string& name) const;

    std::string m_keyPath;
    std::map<std::string, CArchiveStruct> m_bound;
    std::map<std::string, CArchiveStruct> m_extra;
    int m_loaded = 0;
    CEditReg m_reg;
};
