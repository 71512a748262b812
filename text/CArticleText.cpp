#include "text/CArticleText.h"

#include "text/CCharset.h"
#include "text/CMimeHeader.h"
#include "text/CTransferEncoding.h"

std::string CArticleText::Unstuffed(std::string_view storedBody)
{
    std::string body;
    body.reserve(storedBody.size());
    std::size_t start = 0;
    while (start < storedBody.size())
    {
        std::size_t end = storedBody.find('\n', start);
        end = end == std::string_view::npos ? storedBody.size() : end + 1;
        std::string_view line = storedBody.substr(start, end - start);
        std::string_view content = line.substr(0, line.find_first_of("\r\n"));
        // A line of one dot is the end line: a dot the poster wrote alone arrives doubled.
        if (content == ".")
            break;
        if (content.size() >= 2 && content[0] == '.' && content[1] == '.')
            line.remove_prefix(1);
        body.append(line);
        start = end;
    }
    return body;
}

std::string CArticleText::DisplayBody(std::string_view storedBody, std::string_view contentType,
                                      std::string_view transferEncoding)
{
    std::string body = Unstuffed(storedBody);
    const std::string type = CMimeHeader::MainValue(contentType);
    // Only a text body is decoded here; a multipart body keeps its parts as they are.
    if (type.empty() || type.compare(0, 5, "text/") == 0)
    {
        const std::string encoding = CMimeHeader::MainValue(transferEncoding);
        if (encoding == "quoted-printable")
            body = CTransferEncoding::DecodeQuotedPrintable(body, false);
        else if (encoding == "base64")
            body = CTransferEncoding::DecodeBase64(body);
    }
    return CCharset::ToUtf8(body, CMimeHeader::Parameter(contentType, "charset"));
}
