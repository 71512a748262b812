#pragma once
#include "download/CNzbDocument.h"

#include <string>
#include <string_view>

// Reads NZB files. The XML parser loads no DTD, expands no entity and opens no
// network connection; sizes and counts are bounded so that a hostile file costs
// little memory. Bad segments are skipped with a line in skipped; a document that
// is not an NZB raises.
class CNzbReader
{
public:
    static constexpr size_t MaxDocumentBytes = 64u << 20;
    static constexpr size_t MaxFiles = 20000;
    static constexpr size_t MaxSegments = 2000000;
    static constexpr size_t MaxMessageIdLength = 250;

    static CNzbDocument ReadFile(const std::string& path);
    static CNzbDocument Parse(std::string_view xml);

    // The id without brackets when it can be sent after "ARTICLE <" as it is; empty otherwise.
    static std::string CleanMessageId(std::string_view text);
    // The file name a subject announces ("..." "name.ext" ... yEnc (1/9)), as one safe path component.
    static std::string NameFromSubject(std::string_view subject);
};
