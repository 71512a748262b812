// The article parser over a whole article as a news server sends it.
#include "core/CCustomException.h"
#include "text/CAfxRegExpNNTP.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view article(reinterpret_cast<const char*>(data), size);
    CAfxRegExpNNTP parser;
    std::string header, body;
    parser.SplitHeaderBody(article, header, body);
    CHeaderMap headers;
    parser.ParseHeaders(header, body, headers);
    std::string type;
    std::vector<std::string> blocks;
    parser.ExtractEncodedBlocks(body, type, blocks);
    std::string rest;
    parser.RemoveEncodedBlocks(type, headers, body, rest);
    std::string plain = body;
    parser.ExtractPlainTextPart(plain);
    parser.DetectEncodingType(article);
    int part = 0, total = 0;
    parser.ParsePartNumbers(headers["Subject"], part, total);
    std::string name, email;
    parser.ParseSender(headers["From"], name, email);
    std::string stripped, page;
    parser.StripEndMarker(article, stripped);
    parser.InsertAfterBodyTag(body, "<p>", page);
    std::string sender, subject, groups, date;
    try
    {
        parser.GetDisplayFields(header, body, sender, email, subject, groups, date);
    }
    catch (const CCustomException&)
    {
    }
    catch (const std::invalid_argument&)
    {
    }
    // Each line of the text as a list line and an overview line.
    SOverviewRecord record;
    std::int64_t highest = 0, lowest = 0;
    int posting = 0;
    for (size_t at = 0; at < article.size();)
    {
        size_t end = article.find('\n', at);
        std::string_view line = article.substr(at, end == std::string_view::npos ? end : end - at);
        parser.ParseOverviewLine(line, record);
        parser.ParseGroupListLine(line, name, highest, lowest, posting);
        at = end == std::string_view::npos ? article.size() : end + 1;
    }
    return 0;
}
