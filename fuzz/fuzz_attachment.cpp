// The attachment decoder (uulib under our wrapper) over one article body: every entry
// it finds is decoded into the output folder, and nothing may land outside it.
#include "download/CAfxEncode.h"
#include "fuzz/CFuzzFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CFuzzFolder folder;
    // The decoder's and uulib's temporary files stay inside as well.
    static const std::string temp = folder.Path() + "/tmp";
    static const bool configured =
        ::setenv("TEMP", temp.c_str(), 1) == 0 && ::setenv("TMPDIR", temp.c_str(), 1) == 0;
    (void)configured;
    folder.Clear();
    folder.Sub("tmp");
    const std::string in = folder.Sub("in") + "/article";
    const std::string out = folder.Sub("out");
    CFuzzFolder::WriteFile(in, reinterpret_cast<const char*>(data), size);
    {
        CAfxEncode decoder;
        if (decoder.LoadInput(in) == 0)
        {
            const uint32_t count = decoder.GetFileCount();
            for (uint32_t i = 0; i < count && i < 16; ++i)
            {
                decoder.GetFileState(i);
                decoder.DFileTo(i, out + "/" + decoder.GetFileName(i));
            }
        }
    }
    {
        CAfxEncode decoder;
        decoder.DecodeSingleBlock(in, out);
    }
    folder.ExpectOnly({"in", "out", "tmp"});
    folder.ExpectEmpty("tmp");
    return 0;
}
