#pragma once
#include "text/CArticleScanner.h"

#include <string>
#include <string_view>
#include <vector>

// One Base64 attachment part of a MIME body.
struct SMimeAttachment
{
    SSpan span;        // from the part's first header line to the end of the boundary line after it
    std::string name;  // the file name, decoded to UTF-8 (not yet made a safe path component)
    std::string block; // the part as the attachment decoder reads it, with the name on its type line
};

// Finds the attachments of a MIME body as mail and news programs write them: the name in
// Content-Type ("name=") or only in Content-Disposition ("filename=", also in the RFC 2231
// and RFC 2047 forms), the fields of a part in any order and folded over lines.
class CMimeAttachments
{
public:
    // Base64 parts with a file name that are attachments (Content-Disposition: attachment) or
    // of the types always taken as files (application/octet-stream, application/x-msdownload,
    // image/jpeg, image/gif). A part needs the boundary line that ends it.
    static void Find(std::string_view body, std::vector<SMimeAttachment>& found);

private:
    struct SPartHeader
    {
        std::string contentType;
        std::string disposition;
        std::string transferEncoding;
    };
    static std::size_t PartHeaderStart(std::string_view text, std::size_t typeLine);
    static std::size_t ReadPartHeader(std::string_view text, std::size_t start, SPartHeader& header);
    static bool IsAttachment(const SPartHeader& header, std::string& name);
};
