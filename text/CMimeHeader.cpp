/*
 * Reads MIME field values. MainValue takes the part before the first ';'. Split breaks the rest
 * into lower-cased parameter names and values, with quoted strings unescaped. Extended rebuilds
 * RFC 2231 values from numbered, possibly percent-encoded sections. Parameter prefers that rebuilt
 * value and otherwise takes the plain parameter, decoding any encoded words in it.
 */
#include "text/CMimeHeader.h"

#include "text/CCharset.h"
#include "text/CEncodedWords.h"
#include "text/CTransferEncoding.h"

#include <algorithm>
#include <map>

namespace
{
constexpr std::size_t npos = std::string_view::npos;
// More sections than any real name needs; a bound for hostile input.
constexpr long kMaxSections = 100;

std::string Lower(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return lower;
}

std::string_view Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string PercentDecoded(std::string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A '%' needs two hex digits after it. Otherwise it is kept as a literal byte. For example
        // "%C3%9C" gives the bytes C3 9C.
        if (text[i] == '%' && i + 2 < text.size() && CTransferEncoding::HexValue(text[i + 1]) >= 0 &&
            CTransferEncoding::HexValue(text[i + 2]) >= 0)
        {
            bytes += static_cast<char>(CTransferEncoding::HexValue(text[i + 1]) * 16 +
                                       CTransferEncoding::HexValue(text[i + 2]));
            i += 2;
        }
        else
            bytes += text[i];
    }
    return bytes;
}
} // namespace

std::string CMimeHeader::MainValue(std::string_view value)
{
    // "Text/Plain; charset=x" gives "text/plain". Without a ';', the whole value is trimmed and
    // lowered.
    return Lower(Trim(value.substr(0, value.find(';'))));
}

std::vector<CMimeHeader::SParameter> CMimeHeader::Split(std::string_view value)
{
    std::vector<SParameter> parameters;
    std::size_t at = value.find(';');
    while (at != npos && at < value.size())
    {
        ++at;
        const std::size_t equals = value.find('=', at);
        const std::size_t semicolon = value.find(';', at);
        if (equals == npos)
            break;
        // Skips a parameter without a value, for example "flag" in "a; flag; name=x", and resumes
        // at its ';'.
        if (semicolon < equals)
        {
            at = semicolon; // a parameter without a value
            continue;
        }
        SParameter parameter{Lower(Trim(value.substr(at, equals - at))), {}};
        std::size_t i = equals + 1;
        while (i < value.size() &&
               (value[i] == ' ' || value[i] == '\t' || value[i] == '\r' || value[i] == '\n'))
            ++i;
        if (i < value.size() && value[i] == '"')
        {
            for (++i; i < value.size() && value[i] != '"'; ++i)
            {
                // A backslash takes the next character literally. An unclosed quote runs the value
                // to the end, and anything between the closing quote and the next ';' is dropped.
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                parameter.value += value[i];
            }
            at = value.find(';', i);
        }
        else
        {
            const std::size_t end = value.find(';', i);
            parameter.value.assign(Trim(value.substr(i, end == npos ? npos : end - i)));
            at = end;
        }
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

std::string CMimeHeader::Extended(const std::vector<SParameter>& parameters, std::string_view name)
{
    // Sections by number; "name*" alone is section 0 of an encoded value.
    std::map<long, std::pair<bool, std::string>> sections;
    const std::string prefix = Lower(name) + "*";
    for (const SParameter& parameter : parameters)
    {
        if (parameter.name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string_view rest = std::string_view(parameter.name).substr(prefix.size());
        const bool encoded = !rest.empty() && rest.back() == '*';
        if (encoded)
            rest.remove_suffix(1);
        if (rest.empty() && !encoded)
        {
            // The name was exactly "name*": a single encoded section.
            sections[0] = {true, parameter.value}; // "name*=" is encoded by definition
            continue;
        }
        // Only section numbers of one or two digits count. A later duplicate number replaces the
        // earlier one.
        if (rest.empty() || rest.size() > 2 ||
            !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const long number = std::stol(std::string(rest));
        if (number < kMaxSections)
            sections[number] = {encoded, parameter.value};
    }
    // Without section 0 there is no charset or start, so the extended form is absent.
    if (sections.empty() || sections.begin()->first != 0)
        return {};
    std::string charset;
    std::string bytes;
    long expected = 0;
    for (const auto& [number, section] : sections)
    {
        if (number != expected++)
            break; // a gap ends the value
        std::string_view text = section.second;
        if (number == 0 && section.first)
        {
            // charset'language'text
            const std::size_t quote = text.find('\'');
            const std::size_t second = quote == npos ? npos : text.find('\'', quote + 1);
            if (second != npos)
            {
                // The language between the quotes is dropped. With only one quote the text is kept
                // whole. Example: filename*0*=UTF-8''%C3%9C; filename*1=.txt gives charset UTF-8
                // and the bytes of "Ü.txt".
                charset.assign(text.substr(0, quote));
                text.remove_prefix(second + 1);
            }
        }
        bytes += section.first ? PercentDecoded(text) : std::string(text);
    }
    // With no charset, ToUtf8 keeps ASCII as it is and otherwise falls back to UTF-8 or
    // Windows-1252.
    return CCharset::ToUtf8(bytes, charset);
}

std::string CMimeHeader::Parameter(std::string_view value, std::string_view name)
{
    const std::vector<SParameter> parameters = Split(value);
    std::string extended = Extended(parameters, name);
    // An extended value that decodes to empty text falls through to the plain parameter.
    if (!extended.empty())
        return extended;
    const std::string wanted = Lower(name);
    // The first plain parameter with the name wins.
    for (const SParameter& parameter : parameters)
        if (parameter.name == wanted)
            return CEncodedWords::DecodeHeaderValue(parameter.value);
    return {};
}
