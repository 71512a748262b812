// The NZB reader over a whole document, and the segment decoder over an article.
#include "core/CCustomException.h"
#include "download/CNzbArticleDecoder.h"
#include "download/CNzbReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 1)
    {
        CNzbArticleDecoder::Decode(text);
        return 0;
    }
    try
    {
        CNzbDocument document = CNzbReader::Parse(text);
        for (const CNzbFile& file : document.files)
        {
            // What the fetcher relies on: one safe name, ids that fit a request line.
            if (file.name.empty() || file.name.find('/') != std::string::npos || file.name == "..")
                __builtin_trap();
            for (const CNzbSegment& segment : file.segments)
                if (segment.messageId.find_first_of(std::string_view("\r\n \0<>", 6)) != std::string::npos)
                    __builtin_trap();
        }
    }
    catch (const CCustomException&)
    {
    }
    return 0;
}
