/*
 * Holds a settings section in two maps keyed by name, filled by derived constructors: bound
 * entries tied to dialog controls, and extra entries read for lookup. Load reads values from the
 * section key through CEditReg and shows them on the page, CollectControls takes them back from
 * the page, and Save writes them in one CSettingsFile call. All three skip bound entries whose
 * control is 0.
 */
#include "core/CArchiveConfig.h"

#include "core/CSettingRanges.h"

#include "core/CCustomException.h"
#include "core/CSettingsFile.h"
#include "core/IOptionPage.h"

#include <cstdlib>

CArchiveConfig::CArchiveConfig(const std::string& section) : m_keyPath(CEditReg::SectionKey(section)) {}

void CArchiveConfig::AddNumber(const std::string& name, int control, std::optional<uint32_t> missing)
{
    CArchiveStruct entry;
    entry.kind = CArchiveStruct::NumberKind;
    entry.control = control;
    entry.missing = missing;
    m_bound[name] = entry;
}

void CArchiveConfig::AddText(const std::string& name, int control)
{
    CArchiveStruct entry;
    entry.kind = CArchiveStruct::TextKind;
    entry.control = control;
    m_bound[name] = entry;
}

void CArchiveConfig::AddExtra(const std::string& name, int kind)
{
    CArchiveStruct entry;
    entry.kind = kind;
    m_extra[name] = entry;
}

CArchiveStruct& CArchiveConfig::Entry(const std::string& name)
{
    auto it = m_bound.find(name);
    if (it == m_bound.end())
        RaiseError("No setting " + name + " in " + m_keyPath);
    return it->second;
}

void CArchiveConfig::ReadEntry(CArchiveStruct& entry, const std::string& name) const
{
    // A number with a missing value goes through CSettingRanges::ReadInRange with that value,
    // other numbers use ReadNumber, and anything not NumberKind is read as text.
    if (entry.kind == CArchiveStruct::NumberKind && entry.missing)
        entry.number = static_cast<int>(CSettingRanges::ReadInRange(m_reg, m_keyPath, name, *entry.missing));
    else if (entry.kind == CArchiveStruct::NumberKind)
        entry.number = static_cast<int>(m_reg.ReadNumber(m_keyPath, name));
    else
        entry.text = m_reg.ReadText(m_keyPath, name);
}

void CArchiveConfig::Load(IOptionPage* page)
{
    for (auto& [name, entry] : m_bound)
    {
        if (entry.control == 0)
            continue;
        ReadEntry(entry, name);
        if (!page)
            continue;
        // A check control shows as checked only for the number 1; other controls get the number as
        // decimal text, or the text itself.
        if (page->IsCheckControl(entry.control))
            page->SetCheck(entry.control, entry.number == 1);
        else
            page->SetControlText(entry.control, entry.kind == CArchiveStruct::NumberKind
                                                    ? std::to_string(entry.number)
                                                    : entry.text);
    }
    // Set before the extra reads, so a throw from an extra entry still leaves IsLoaded true, while
    // a throw from a bound entry leaves it false.
    m_loaded = 1;
    for (auto& [name, entry] : m_extra)
        ReadEntry(entry, name);
}

void CArchiveConfig::CollectControls(const IOptionPage& page)
{
    for (auto& [name, entry] : m_bound)
    {
        if (entry.control == 0)
            continue;
        if (page.IsCheckControl(entry.control))
            entry.number = page.GetCheck(entry.control) ? 1 : 0;
        else if (entry.kind == CArchiveStruct::NumberKind)
            entry.number = std::atoi(page.GetControlText(entry.control).c_str());
        else
            entry.text = page.GetControlText(entry.control);
    }
}

void CArchiveConfig::Save() const
{
    // One rewrite of the file for the whole section, not one per value.
    std::vector<std::pair<std::string, CRegValue>> values;
    for (const auto& [name, entry] : m_bound)
    {
        if (entry.control == 0)
            continue;
        CRegValue value;
        value.kind = entry.kind == CArchiveStruct::NumberKind ? CRegValue::Number : CRegValue::Text;
        value.number = static_cast<uint32_t>(entry.number);
        value.text = entry.text;
        values.emplace_back(name, std::move(value));
    }
    CSettingsFile::WriteSection(m_keyPath, values);
}
