/*
 * Builds the HTML page of one article or of its thread. BuildArticlePage collects the article
 * numbers from the source. WriteArticle appends each article's header block, body and attachment
 * links to m_output, and the page is written once, at the end, to a new file in the temp folder.
 * m_output is shared by every writer and is cleared at the start of each page or header block.
 * m_parser is reused by every parse, each of which replaces its match list. RenderHeaderBlock sets
 * m_headerAsReferences for its one block only, so non-ASCII text becomes numeric references there.
 */
#include "text/CArticleRenderer.h"

#include "core/CControlFlags.h"
#include "core/CCustomException.h"
#include "core/CFileDescriptor.h"
#include "core/FileOps.h"
#include "core/TextTools.h"
#include "text/CArticleText.h"
#include "text/CEncodedWords.h"
#include "text/IArticleSource.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace
{
constexpr std::string_view kCrLf = "\r\n";

std::string TrimLineBreaks(std::string_view text)
{
    // A text made only of CR and LF gives an empty string.
    const size_t first = text.find_first_not_of("\r\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of("\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// A file path as a link target: the characters that would end the path part of an
// address are percent-encoded; everything else stays as the path is.
std::string LinkTarget(const std::string& path)
{
    std::string target;
    target.reserve(path.size());
    for (char c : path)
    {
        if (c == '%' || c == '#' || c == '?')
        {
            char code[4];
            // "%23" for '#'; the four bytes hold "%XX" and its NUL.
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            target += code;
        }
        else
            target += c;
    }
    return target;
}

bool IsPicture(const std::string& name)
{
    std::string lower = name;
    // Only ASCII letters are lowered.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    // The extension may appear anywhere in the name, so "a.jpg.txt" counts as a picture.
    for (const char* extension : {".jpg", ".gif", ".jpeg"})
        if (lower.find(extension) != std::string::npos)
            return true;
    return false;
}
} // namespace

void CArticleRenderer::AppendEscaped(std::string& out, std::string_view text)
{
    // plain is where the current run of unchanged characters starts, and runs are copied whole.
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char* entity = nullptr;
        switch (text[i])
        {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        case '\'':
            entity = "&#39;";
            break;
        case '\0':
            // A NUL is dropped.
            entity = "";
            break;
        default:
            continue;
        }
        out.append(text.substr(plain, i - plain));
        out += entity;
        plain = i + 1;
    }
    out.append(text.substr(plain));
}

std::string CArticleRenderer::ArticlePath(const std::string& host, const std::string& newsgroup,
                                          const std::string& number)
{
    return JoinPath({GetDataRoot(), host, newsgroup, number});
}

std::string CArticleRenderer::ReadStoredArticle(const std::string& host, const std::string& newsgroup,
                                                const std::string& number)
{
    std::string path = ArticlePath(host, newsgroup, number);
    // Without a plain stored file, its ".mht" copy is read.
    if (!FileExists(path))
        path += ".mht";
    if (!FileExists(path))
        return {};
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        ShowWarning("SaveFiletoString function: file " + path + " open failed");
        return {};
    }
    std::ostringstream text;
    text << file.rdbuf();
    return std::move(text).str();
}

std::vector<std::string> CArticleRenderer::ThreadList(const std::string& articleNumber,
                                                      IArticleSource& source)
{
    const std::string subject = source.GetSubject(articleNumber);
    // The other subject toggles the "re: " prefix: "Re: x" gives "x", and "x" gives "re: x", so
    // the thread takes in both.
    const std::string other = StartsWithNoCase(subject, "re: ") ? subject.substr(4) : "re: " + subject;
    return source.GetThread(subject, other);
}

int CArticleRenderer::BuildArticlePage(const std::string& articleNumber, const std::string& host,
                                       const std::string& newsgroup, bool wholeThread, std::string& pagePath,
                                       IArticleSource* source)
{
    if (!source)
        RaiseError("Failed to get _ConnectionPtr. CAfxDataAccessNNTP::Getconnection");
    std::vector<std::string> list = ThreadList(articleNumber, *source);
    // An article without a row (not stored, or stored under another subject) stands alone.
    if (list.empty())
        list.push_back(articleNumber);
    const std::string stored = ArticlePath(host, newsgroup, articleNumber);
    // For a lone article with no stored file, 0 is returned and no page is written.
    if (list.size() == 1 && !FileExists(stored) && !FileExists(stored + ".mht"))
        return 0;
    // The size is taken before the list is cut, so a single article still gets the thread link
    // when its thread has two or more.
    const size_t threadSize = list.size();
    if (!wholeThread)
        list.assign(1, articleNumber);
    // A lone MHT article is shown as its stored file, with no page built.
    if (list.size() == 1 && source->IsMHT(list.front()))
    {
        pagePath = ArticlePath(host, newsgroup, list.front()) + ".mht";
        return 1;
    }

    const std::string folder = GetTempFolder();
    const std::string name = MakeSafeComponent("TWTemp_" + newsgroup + "_" + articleNumber + ".html");
    const std::string path = JoinPath(folder, name);
    ::unlink(path.c_str());
    m_output.clear();
    WriteStructureTag("<html>");
    WriteStructureTag("<head>");
    // Bodies and header fields are converted to UTF-8, whatever charset the article came in.
    WriteStructureTag(kCharsetTag);
    WriteStructureTag("<title>View Article</title>");
    WriteStructureTag("</head>");
    WriteStructureTag("<body>");
    for (const std::string& number : list)
        WriteArticle({number, host, newsgroup, !wholeThread && threadSize >= 2}, *source);
    WriteStructureTag("</body>");
    WriteStructureTag("</html>");

    // A new file readable by the user alone; a name planted in a shared folder is
    // never followed.
    CFileDescriptor page(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    const bool written = page.IsOpen() && WriteAll(page.Get(), m_output);
    if (!page.Close() || !written)
        RaiseError("failed to create a file " + folder + "/" + name);
    pagePath = path;
    return 1;
}

void CArticleRenderer::WriteArticle(const SArticleRef& article, IArticleSource& source)
{
    // A missing file gives an empty text, so its block is shown with empty fields.
    const std::string text = ReadStoredArticle(article.host, article.newsgroup, article.number);
    std::string header;
    std::string body;
    m_parser.SplitHeaderBody(text, header, body);
    WriteHeaderBlock(header, body, article);
    const std::vector<std::string> attachments = SplitAttachments(source.GetAttachment(article.number));
    // A multipart article shows its body only when it has attachments; an MHT article gets a link
    // instead, and only when the sync mode flag is 0.
    if (source.IsMultiPart(article.number))
    {
        if (!attachments.empty())
            AddBodyAndImages(TrimLineBreaks(DisplayBody(header, body)), article.host, article.newsgroup,
                             attachments);
    }
    else if (!source.IsMHT(article.number))
        AddBodyAndImages(TrimLineBreaks(DisplayBody(header, body)), article.host, article.newsgroup,
                         attachments);
    else if (ReadSyncModeFlag() == 0)
    {
        WriteAnchorStart({{"ID", "file"}, {"name", "file"}},
                         LinkTarget(ArticlePath(article.host, article.newsgroup, article.number) + ".mht"));
        m_output += "Click here to view this article in HTML format</a>";
    }
    m_output += "</font><hr>";
}

std::string CArticleRenderer::DisplayBody(std::string_view header, std::string_view body)
{
    CHeaderMap fields;
    m_parser.ParseHeaders(header, body, fields);
    return CArticleText::DisplayBody(body, fields["Content-Type"], fields["Content-Transfer-Encoding"]);
}

void CArticleRenderer::WriteHeaderBlock(std::string_view header, std::string_view body,
                                        const SArticleRef& article)
{
    std::string sender, email, subject, newsgroups, date;
    // A missing article inside a thread shows its block with empty fields.
    if (!header.empty())
        m_parser.GetDisplayFields(header, body, sender, email, subject, newsgroups, date);
    // Shown decoded and on one line; the stored and matched values stay raw.
    sender = CEncodedWords::DecodeHeaderValue(sender);
    email = CEncodedWords::DecodeHeaderValue(email);
    subject = CEncodedWords::DecodeHeaderValue(subject);
    newsgroups = CEncodedWords::DecodeHeaderValue(newsgroups);

    // "=3D" is the quoted-printable form of "=", so an encoded HTML body gets a matching encoded
    // font tag.
    m_output += body.find("<META content=3D") != std::string_view::npos
                    ? "<font face=\"3DArial\" size=\"3D2\">"
                    : "<font face=\"arial\" size=\"2\">";
    m_output += "Sender: ";
    WriteHeaderText(sender);
    m_output += "&nbsp;";
    WriteAnchorStart({}, "mailto:" + email);
    WriteHeaderText(email);
    m_output += "</a><br>Subject: ";
    WriteHeaderText(subject);
    m_output += "<br>Newsgroups: ";
    for (const std::string& name : SplitList(newsgroups, ","))
    {
        WriteAnchorStart({{"ID", "nntp"}, {"name", "nntp"}}, "nntp://" + name);
        WriteText(name);
        m_output += "</a>&nbsp";
    }
    m_output += "<br>Date: ";
    WriteText(date);
    m_output += "<br>";
    if (article.threadLink && ReadSyncModeFlag() == 0)
    {
        WriteAnchorStart({{"ID", "ViewAll"},
                          {"Name", "ViewAll"},
                          {"ArticleID", article.number},
                          {"Server", article.host},
                          {"NewsGroup", article.newsgroup}},
                         kThreadLinkAddress);
        m_output += "Click here to view complete thread.</a></font><br>";
    }
    m_output += "<br>";
}

void CArticleRenderer::RenderHeaderBlock(std::string_view header, std::string_view body, std::string& html)
{
    m_output.clear();
    // The flag holds only for this one block and is reset before the method returns.
    m_headerAsReferences = true;
    WriteHeaderBlock(header, body, SArticleRef{});
    m_headerAsReferences = false;
    html = m_output;
}

void CArticleRenderer::AddBodyAndImages(std::string_view body, const std::string& host,
                                        const std::string& newsgroup,
                                        const std::vector<std::string>& attachments)
{
    const std::string trimmed = TrimLineBreaks(body);
    size_t start = 0;
    // With "<=", an empty body still writes one empty line; lines are joined with "<br>".
    while (start <= trimmed.size())
    {
        const size_t lineFeed = trimmed.find('\n', start);
        const size_t stop = lineFeed == std::string::npos ? trimmed.size() : lineFeed;
        WriteText(std::string_view(trimmed).substr(start, stop - start));
        if (lineFeed == std::string::npos)
            break;
        m_output += "<br>";
        start = lineFeed + 1;
    }
    for (const std::string& name : attachments)
    {
        const std::string path = LinkTarget(JoinPath({GetDataRoot(), host, newsgroup, "Detach", name}));
        if (IsPicture(name))
        {
            m_output += "<img src=\"";
            WriteText(path);
            m_output += "\">";
        }
        else
        {
            WriteAnchorStart({}, path);
            WriteText(name);
            m_output += "</a>";
        }
    }
}

void CArticleRenderer::WriteHeaderText(std::string_view utf8)
{
    if (!m_headerAsReferences)
    {
        WriteText(utf8);
        return;
    }
    // The header block alone goes into stored HTML pages of any charset: characters beyond
    // ASCII are written as references, which read the same in every charset.
    std::string escaped;
    AppendEscaped(escaped, utf8);
    const auto* p = reinterpret_cast<const unsigned char*>(escaped.data());
    const auto* end = p + escaped.size();
    while (p < end)
    {
        if (*p < 0x80)
        {
            m_output += static_cast<char>(*p++);
            continue;
        }
        // The lead byte gives the length: 4 from 0xF0, 3 from 0xE0, else 2. For "é" (C3 A9), (0xC3
        // & 0x1F) << 6 | 0x29 gives "&#233;".
        const int length = *p >= 0xF0 ? 4 : *p >= 0xE0 ? 3 : 2;
        unsigned value = *p & (0x3F >> (length - 1));
        for (int i = 1; i < length && p + i < end; ++i)
            value = (value << 6) | (p[i] & 0x3F);
        // A sequence cut short at the end stops there rather than reading past the end.
        p += std::min<std::ptrdiff_t>(length, end - p);
        m_output += "&#" + std::to_string(value) + ";";
    }
}

void CArticleRenderer::WriteStructureTag(std::string_view tag)
{
    // Each structure tag goes on its own line, between CR LF pairs.
    m_output += kCrLf;
    m_output += tag;
    m_output += kCrLf;
}

void CArticleRenderer::WriteAnchorStart(const std::vector<std::pair<std::string, std::string>>& attributes,
                                        std::string_view href)
{
    m_output += "<a";
    for (const auto& [name, value] : attributes)
    {
        m_output += ' ';
        m_output += name;
        m_output += "=\"";
        // Attribute values and the href go through WriteText, as body text does.
        WriteText(value);
        m_output += '"';
    }
    m_output += " href=\"";
    WriteText(href);
    m_output += "\">";
}

std::vector<std::string> CArticleRenderer::SplitAttachments(const std::string& attachmentText)
{
    std::vector<std::string> names;
    // The bar is escaped in the pattern. With bAppendDelimiter false, only text that a '|' follows
    // becomes a name: "a|b|" gives a and b.
    m_parser.Split(names, attachmentText, "\\|", false);
    return names;
}
