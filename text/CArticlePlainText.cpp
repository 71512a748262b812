/*
 * Renders a stored article as terminal text. The NNTP parser splits the header from the body and
 * pulls out the display fields, which are decoded from encoded words. The body then goes through
 * the display conversion, and CR LF pairs become LF. An article without a header block comes back
 * unstuffed and whole.
 */
#include "text/CArticlePlainText.h"

#include "core/CCustomException.h"
#include "text/CAfxRegExpNNTP.h"
#include "text/CArticleText.h"
#include "text/CEncodedWords.h"

namespace
{
std::string WithoutCarriageReturns(std::string_view text)
{
    // Only a CR that is followed by LF is dropped; a lone CR stays.
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n')
            out += text[i];
    return out;
}

void AddField(std::string& out, const char* name, const std::string& value)
{
    out += name;
    out += ": ";
    out += value;
    out += '\n';
}
} // namespace

std::string CArticlePlainText::Render(std::string_view storedArticle)
{
    CAfxRegExpNNTP parser;
    std::string header;
    std::string body;
    parser.SplitHeaderBody(storedArticle, header, body);
    if (header.empty())
        return WithoutCarriageReturns(CArticleText::Unstuffed(storedArticle));
    CHeaderMap fields;
    parser.ParseHeaders(header, body, fields);
    std::string sender, email, subject, newsgroups, date;
    // The display fields are tried first because they give the converted date.
    try
    {
        parser.GetDisplayFields(header, body, sender, email, subject, newsgroups, date);
    }
    catch (const CCustomException&)
    {
        // A missing or unreadable date: the fields as they stand, the date as written.
        sender = fields["Sender"];
        email = fields["SenderEMail"];
        subject = fields["Subject"];
        newsgroups = fields["Newsgroups"];
        date = CEncodedWords::Unfold(fields["Date"]);
    }

    std::string out;
    std::string from = CEncodedWords::DecodeHeaderValue(sender);
    const std::string address = CEncodedWords::DecodeHeaderValue(email);
    if (!address.empty())
        from += (from.empty() ? "<" : " <") + address + ">";
    AddField(out, "From", from);
    AddField(out, "Subject", CEncodedWords::DecodeHeaderValue(subject));
    AddField(out, "Newsgroups", CEncodedWords::DecodeHeaderValue(newsgroups));
    AddField(out, "Date", date);
    if (!fields["Message-ID"].empty())
        AddField(out, "Message-ID", CEncodedWords::Unfold(fields["Message-ID"]));
    out += '\n';
    std::string text = WithoutCarriageReturns(
        CArticleText::DisplayBody(body, fields["Content-Type"], fields["Content-Transfer-Encoding"]));
    // Trailing line feeds are dropped so the output ends in exactly one.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return out + text + '\n';
}
