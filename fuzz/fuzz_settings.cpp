// The settings file reader: the input is the file; then one value is set and must
// read back as written.
#include "core/CSettingsFile.h"
#include "fuzz/CFuzzFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace
{
void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "%s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFolder folder;
    static const bool configured = ::setenv("TARNWICK_CONFIG_DIR", folder.Path().c_str(), 1) == 0;
    (void)configured;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CFuzzFolder::WriteFile(CSettingsFile::Path(), text.data(), text.size());
    const std::string key = "Software\\Kelvane\\Tarnwick2.0\\Advanced";
    CSettingsFile::Read(key, "ConnectTimeout");
    CSettingsFile::Read(key, "");

    std::vector<std::string> lines;
    for (size_t at = 0; at <= text.size();)
    {
        size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? text.size() + 1 : end + 1;
    }
    // A name and a text taken from the input itself, quotes and backslashes included.
    const std::string name = text.substr(0, std::min<size_t>(text.size(), 12));
    CRegValue value;
    value.kind = CRegValue::Text;
    value.text = text.substr(std::min<size_t>(text.size(), 12), 40);
    const std::string lineBreaks("\r\n\0", 3);
    if (name.empty() || value.text.find_first_of(lineBreaks) != std::string::npos ||
        name.find_first_of(lineBreaks) != std::string::npos)
        return 0;
    CSettingsFile::Set(lines, key, name, value);
    std::optional<CRegValue> back = CSettingsFile::Find(lines, key, name);
    Check(back && back->kind == CRegValue::Text && back->text == value.text, "a set text does not read back");
    value.kind = CRegValue::Number;
    value.number = size;
    CSettingsFile::Set(lines, key, name, value);
    back = CSettingsFile::Find(lines, key, name);
    Check(back && back->kind == CRegValue::Number && back->number == size, "a set number does not read back");
    return 0;
}
