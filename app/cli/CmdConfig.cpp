// tarnwick-cli config get|set: single settings values, keeping their kind.
#include "app/CCliRegistry.h"
#include "core/CCustomException.h"
#include "core/CEditReg.h"
#include "core/CSettingRanges.h"
#include "core/CSettingsFile.h"

#include <cstdio>
#include <strings.h>

namespace
{
const char* const kUsage = "  config get SECTION NAME\n"
                           "  config set SECTION NAME VALUE [--text|--number]\n"
                           "      SECTION is Advanced, Schedule, User or WorkSpace";

std::string SectionKeyOf(const std::string& section)
{
    for (const char* known : {"Advanced", "Schedule", "User", "WorkSpace"})
        if (::strcasecmp(known, section.c_str()) == 0)
            return CEditReg::SectionKey(known);
    throw CCliUsageError("unknown section " + section);
}

bool IsDecimal(const std::string& text)
{
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return std::stoull(text) <= 0xffffffffull;
}

int Get(CCliArgs& args)
{
    const std::string key = SectionKeyOf(args.Next("SECTION"));
    const std::string name = args.Next("NAME");
    args.ExpectEnd();
    std::optional<CRegValue> value = CSettingsFile::Read(key, name);
    CEditReg reg;
    // The kind decides the read; a missing or broken value fails as any read does.
    if (value && value->kind == CRegValue::Number)
        std::printf("%u\n", reg.ReadNumber(key, name));
    else
        std::printf("%s\n", reg.ReadText(key, name).c_str());
    return 0;
}

int Set(CCliArgs& args)
{
    const bool asText = args.Flag("--text");
    const bool asNumber = args.Flag("--number");
    if (asText && asNumber)
        throw CCliUsageError("--text and --number exclude each other");
    const std::string key = SectionKeyOf(args.Next("SECTION"));
    const std::string name = args.Next("NAME");
    const std::string value = args.Next("VALUE");
    args.ExpectEnd();
    bool number = asNumber;
    if (!asText && !asNumber)
    {
        std::optional<CRegValue> old = CSettingsFile::Read(key, name);
        number = old && old->kind != CRegValue::Broken ? old->kind == CRegValue::Number : IsDecimal(value);
    }
    const std::optional<SSettingRange> range = CSettingRanges::Find(key, name);
    if (range && asText)
        throw CCliUsageError(name + " is a number");
    if ((number || range) && !IsDecimal(value))
        throw CCliUsageError(name + " is a number: " + value + " is not");
    // The options dialogs' own bounds: a value they would refuse is refused here too.
    if (range && !range->Contains(std::stoll(value)))
        throw CCliUsageError(name + ": " + range->OutOfRangeText());
    number = number || range.has_value();
    CEditReg reg;
    bool ok = number ? reg.WriteNumber(key, name, static_cast<uint32_t>(std::stoul(value)))
                     : reg.WriteText(key, name, value);
    if (!ok)
        RaiseError("Failed to write registry entry " + key);
    return 0;
}

int Run(CCliArgs& args)
{
    return RunVerb("config", args, {{"get", Get}, {"set", Set}});
}

CCliRegistrar g_register("config", kUsage, Run);
} // namespace
