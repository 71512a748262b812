/*
 * Reads and writes typed settings by handing each request to CSettingsFile, with no caching. A
 * read accepts only the expected kind, plus a short text as a number, and raises on anything else.
 * A write reports failure through its result.
 */
#include "core/CEditReg.h"

#include "core/CCustomException.h"
#include "core/CSettingsFile.h"

const char* const CEditReg::ProductKey = "Software\\Kelvane\\Tarnwick2.0\\";

namespace
{
[[noreturn]] void RaiseReadFailure(const std::string& keyPath)
{
    RaiseError("Failed to read registry entry " + keyPath);
}

// A text of at most three characters counts as a number: its leading decimal digits.
bool ParseShortText(const std::string& text, uint32_t& number)
{
    // Longer texts are refused, so ReadNumber raises for them.
    if (text.size() > 3)
        return false;
    number = 0;
    // Parsing stops at the first non-digit and still succeeds: "12a" gives 12 and "abc" gives 0.
    // At most three digits keep the value below 1000, so it cannot overflow.
    for (char c : text)
    {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}
} // namespace

std::string CEditReg::SectionKey(const std::string& section)
{
    return std::string(ProductKey) + section;
}

uint32_t CEditReg::ReadNumber(const std::string& keyPath, const std::string& name) const
{
    std::optional<CRegValue> value = CSettingsFile::Read(keyPath, name);
    if (value && value->kind == CRegValue::Number)
        return value->number;
    uint32_t number = 0;
    // A stored DWORD is returned as it is, and a text only through ParseShortText; a missing value
    // or any other kind falls through to the raise.
    if (value && value->kind == CRegValue::Text && ParseShortText(value->text, number))
        return number;
    RaiseReadFailure(keyPath);
}

std::string CEditReg::ReadText(const std::string& keyPath, const std::string& name) const
{
    std::optional<CRegValue> value = CSettingsFile::Read(keyPath, name);
    if (!value || value->kind != CRegValue::Text)
        RaiseReadFailure(keyPath);
    return value->text;
}

bool CEditReg::WriteNumber(const std::string& keyPath, const std::string& name, uint32_t value) const
{
    CRegValue entry;
    entry.kind = CRegValue::Number;
    entry.number = value;
    return CSettingsFile::Write(keyPath, name, entry);
}

bool CEditReg::WriteText(const std::string& keyPath, const std::string& name, const std::string& value) const
{
    CRegValue entry;
    entry.kind = CRegValue::Text;
    entry.text = value;
    return CSettingsFile::Write(keyPath, name, entry);
}

std::pair<int, int> CEditReg::ReadPaneSize(const std::string& pane) const
{
    const std::string key = WorkSpaceKey();
    // Each half is read on its own, so a missing "<pane>Y" raises even when "<pane>X" exists.
    int width = static_cast<int>(ReadNumber(key, pane + "X"));
    int height = static_cast<int>(ReadNumber(key, pane + "Y"));
    return {width, height};
}
