#pragma once
#include <string>
#include <string_view>
#include <vector>

// Reads the values of MIME header fields (Content-Type, Content-Disposition,
// Content-Transfer-Encoding) as mail and news programs write them.
class CMimeHeader
{
public:
    // The value before its first ";", trimmed and in lower case ("application/octet-stream",
    // "attachment", "base64").
    static std::string MainValue(std::string_view value);

    // A parameter of a field value, decoded to UTF-8: a quoted string with its escapes, RFC 2231
    // (name*=UTF-8''%C3%9C, continuations name*0=, name*1*=) and RFC 2047 encoded words in a
    // quoted value. The extended form wins over the plain one; empty when absent.
    static std::string Parameter(std::string_view value, std::string_view name);

private:
    struct SParameter
    {
        std::string name; // lower case, with its "*" suffixes
        std::string value;
    };
    static std::vector<SParameter> Split(std::string_view value);
    static std::string Extended(const std::vector<SParameter>& parameters, std::string_view name);
};
