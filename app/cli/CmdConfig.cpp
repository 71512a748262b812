// tarnwick-cli config get|set|list: the settings values, each of the kind and
// within the range the program reads it with.
#include "app/CCliRegistry.h"
#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/CFirstRunSettings.h"
#include "core/CSettingRanges.h"
#include "core/CSettingsFile.h"

#include <cstdio>
#include <strings.h>

namespace
{
const char* const kUsage = "  config get SECTION NAME\n"
                           "  config set SECTION NAME VALUE [--text|--number]\n"
                           "      only the program's own names, each within its range or choices\n"
                           "  config list [SECTION]\n"
                           "      every name with its value and its range\n"
                           "      SECTION is Advanced, Schedule, User or WorkSpace";

// This order sets both the output order of config list and the names SectionOf accepts.
const char* const kSections[] = {"Advanced", "Schedule", "User", "WorkSpace"};

using SSetting = CFirstRunSettings::SSetting;

// The section's own spelling, whatever case was typed.
std::string SectionOf(const std::string& section)
{
    // A case-insensitive compare returns the canonical spelling: "advanced" gives "Advanced".
    for (const char* known : kSections)
        if (::strcasecmp(known, section.c_str()) == 0)
            return known;
    throw CCliUsageError("unknown section " + section);
}

std::string SectionKeyOf(const std::string& section)
{
    return CEditReg::SectionKey(SectionOf(section));
}

const SSetting& SettingOf(const std::string& section, const std::string& name)
{
    // The section is compared exactly, since callers pass SectionOf's spelling; the name ignores
    // case. The reference points into the Known() list.
    for (const SSetting& setting : CFirstRunSettings::Known())
        if (setting.section == section && ::strcasecmp(setting.name.c_str(), name.c_str()) == 0)
            return setting;
    throw CCliUsageError("unknown setting " + name + " in " + section + " ('config list " + section +
                         "' shows them)");
}

bool IsDecimal(const std::string& text)
{
    // At most ten digits cannot overflow stoull, and the bound then keeps the value within uint32:
    // "4294967295" passes, "4294967296" does not.
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return std::stoull(text) <= 0xffffffffull;
}

std::string Choices(const std::vector<std::string>& choices)
{
    std::string text;
    for (size_t i = 0; i < choices.size(); ++i)
        text += (i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ") + choices[i];
    return text;
}

// What the setting accepts: "10 to 60", "S or B", "a number", "text".
std::string RangeText(const SSetting& setting)
{
    // A numeric range is shown in preference to choices.
    if (const auto range = CSettingRanges::Find(CEditReg::SectionKey(setting.section), setting.name))
        return std::to_string(range->lowest) + " to " + std::to_string(range->highest);
    if (!setting.choices.empty())
        return Choices(setting.choices);
    return setting.isNumber ? "a number" : "text";
}

int Get(CCliArgs& args)
{
    // Unlike set, get accepts any name, not only the known settings.
    const std::string key = SectionKeyOf(args.Next("SECTION"));
    const std::string name = args.Next("NAME");
    args.ExpectEnd();
    std::optional<CRegValue> value = CSettingsFile::Read(key, name);
    // The stored kind picks the read: a Number is read as a number, and an absent, text or broken
    // value goes to ReadText.
    CEditReg reg;
    // The kind decides the read; a missing or broken value fails as any read does.
    if (value && value->kind == CRegValue::Number)
        std::printf("%u\n", reg.ReadNumber(key, name));
    else
        std::printf("%s\n", reg.ReadText(key, name).c_str());
    return 0;
}

// Refuses a value the program would not read as the setting's own.
void CheckValue(const SSetting& setting, const std::string& value, bool asText, bool asNumber)
{
    const std::string& name = setting.name;
    // --text and --number only assert the setting's kind; they do not change how it is written.
    if (setting.isNumber && asText)
        throw CCliUsageError(name + " is a number");
    if (!setting.isNumber && asNumber)
        throw CCliUsageError(name + " is a text");
    // The digit check comes before the range check, so a numeric setting reaches stoll with digits
    // only.
    if (setting.isNumber && !IsDecimal(value))
        throw CCliUsageError(name + " is a number: " + value + " is not");
    // The options dialogs' own bounds: a value they would refuse is refused here too.
    const auto range = CSettingRanges::Find(CEditReg::SectionKey(setting.section), name);
    if (range && !range->Contains(std::stoll(value)))
        throw CCliUsageError(name + ": " + range->OutOfRangeText());
    if (!setting.choices.empty())
    {
        // Choices are matched exactly, with case counting.
        for (const std::string& choice : setting.choices)
            if (choice == value)
                return;
        throw CCliUsageError(name + " takes " + Choices(setting.choices) + ", not \"" + value + "\"");
    }
}

int Set(CCliArgs& args)
{
    // Flags are removed first so they may appear anywhere among the positionals.
    const bool asText = args.Flag("--text");
    const bool asNumber = args.Flag("--number");
    if (asText && asNumber)
        throw CCliUsageError("--text and --number exclude each other");
    const std::string section = SectionOf(args.Next("SECTION"));
    const SSetting& setting = SettingOf(section, args.Next("NAME"));
    const std::string value = args.Next("VALUE");
    args.ExpectEnd();
    CheckValue(setting, value, asText, asNumber);
    const std::string key = CEditReg::SectionKey(section);
    CEditReg reg;
    // IsDecimal has already bounded the value to uint32, so the stoul and the cast keep it
    // unchanged.
    bool ok = setting.isNumber ? reg.WriteNumber(key, setting.name, static_cast<uint32_t>(std::stoul(value)))
                               : reg.WriteText(key, setting.name, value);
    if (!ok)
        RaiseError("Failed to write registry entry " + key);
    return 0;
}

std::string StoredText(const SSetting& setting)
{
    const std::optional<CRegValue> value =
        CSettingsFile::Read(CEditReg::SectionKey(setting.section), setting.name);
    if (!value)
        return "(not set)";
    switch (value->kind)
    {
    case CRegValue::Number:
        return std::to_string(value->number);
    case CRegValue::Text:
        // The quotes tell an empty text apart from "(not set)".
        return "\"" + value->text + "\"";
    // A Broken value falls through to "(unreadable)".
    case CRegValue::Broken:
        break;
    }
    return "(unreadable)";
}

int List(CCliArgs& args)
{
    std::string only;
    // SECTION is optional; without it every section is listed.
    if (!args.Empty())
        only = SectionOf(args.Next("SECTION"));
    args.ExpectEnd();
    for (const char* section : kSections)
    {
        if (!only.empty() && only != section)
            continue;
        // Settings print grouped by section in kSections order; a setting whose section is not in
        // kSections is never listed.
        for (const SSetting& setting : CFirstRunSettings::Known())
            if (setting.section == section)
                std::printf("%s %s = %s  (%s)\n", section, setting.name.c_str(), StoredText(setting).c_str(),
                            RangeText(setting).c_str());
    }
    return 0;
}

int Run(CCliArgs& args)
{
    // No prepare step: config touches only the settings, not the catalogue.
    return RunVerb("config", args, {{"get", Get}, {"set", Set}, {"list", List}});
}

CCliRegistrar g_register("config", kUsage, Run);
} // namespace
