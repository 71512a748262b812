// The yEnc decoder over up to eight input files (the input split at NUL bytes, which
// yEnc data never holds unescaped), as the multi-part assembly hands it a folder.
// Nothing may be written outside the output folder.
#include "download/CUnixYDecode.h"
#include "fuzz/CFuzzFolder.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFolder folder;
    folder.Clear();
    const std::string in = folder.Sub("in");
    const std::string out = folder.Sub("out");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    int files = 0;
    for (size_t at = 0; at <= input.size() && files < 8; ++files)
    {
        size_t nul = input.find('\0', at);
        std::string_view piece = input.substr(at, nul == std::string_view::npos ? nul : nul - at);
        CFuzzFolder::WriteFile(in + "/a" + std::to_string(files), piece.data(), piece.size());
        at = nul == std::string_view::npos ? input.size() + 1 : nul + 1;
    }
    std::string report, name;
    const bool single = files == 1;
    CUnixYDecode(CUnixYDecode::EExisting::Yes).Decode(report, out, single ? in + "/a0" : in + "/*.*", name);
    // A second pass meets the first one's output.
    CUnixYDecode(CUnixYDecode::EExisting::No).Decode(report, out, in + "/*.*", name);
    folder.ExpectOnly({"in", "out"});
    return 0;
}
