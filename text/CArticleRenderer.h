#pragma once
#include "text/CAfxRegExpNNTP.h"

#include <string>
#include <string_view>
#include <vector>

class IArticleSource;

// Turns stored articles into the page the article view shows: per article a header
// block, the body with its line breaks, decoded pictures inline and other decoded
// files linked, a rule between articles. Every text taken from an article is
// HTML-escaped, so an article cannot add markup or script to a page of ours.
// One renderer is used by one thread.
class CArticleRenderer
{
public:
    // The thread link's address. It must be a valid address that is never opened:
    // the view acts on the link's ID and attributes, and .invalid never resolves.
    static constexpr const char* kThreadLinkAddress = "https://thread.invalid/";
    // The page's declaration of its encoding, the first element of its head.
    static constexpr const char* kCharsetTag =
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";

    // Builds the page of one article (or of its whole thread) and returns 1 with the
    // path of the file to show; 0 when there is nothing to show. A lone article
    // stored as .mht is shown from its own file. Without an article source (no
    // database connection) it raises the connection error.
    int BuildArticlePage(const std::string& articleNumber, const std::string& host,
                         const std::string& newsgroup, bool wholeThread, std::string& pagePath,
                         IArticleSource* source);

    // The header block of one article alone, without thread link; characters beyond ASCII are
    // written as character references, so the block reads right in a page of any charset.
    void RenderHeaderBlock(std::string_view header, std::string_view body, std::string& html);

    // Appends the body (line breaks kept) and the references to the article's decoded files.
    void AddBodyAndImages(std::string_view body, const std::string& host, const std::string& newsgroup,
                          const std::vector<std::string>& attachments);

    // The output text written so far.
    const std::string& Output() const { return m_output; }

    // Reads the stored article: the file without extension, else the .mht file, else empty.
    static std::string ReadStoredArticle(const std::string& host, const std::string& newsgroup,
                                         const std::string& number);

    // Text as HTML character data or attribute value: & < > " ' escaped, NUL dropped.
    static void AppendEscaped(std::string& out, std::string_view text);

private:
    struct SArticleRef
    {
        std::string number;
        std::string host;
        std::string newsgroup;
        bool threadLink = false;
    };

    std::vector<std::string> ThreadList(const std::string& articleNumber, IArticleSource& source);
    void WriteArticle(const SArticleRef& article, IArticleSource& source);
    void WriteHeaderBlock(std::string_view header, std::string_view body, const SArticleRef& article);
    void WriteStructureTag(std::string_view tag);
    void WriteText(std::string_view text) { AppendEscaped(m_output, text); }
    void WriteHeaderText(std::string_view utf8);
    std::string DisplayBody(std::string_view header, std::string_view body);
    void WriteAnchorStart(const std::vector<std::pair<std::string, std::string>>& attributes,
                          std::string_view href);
    std::vector<std::string> SplitAttachments(const std::string& attachmentText);
    static std::string ArticlePath(const std::string& host, const std::string& newsgroup,
                                   const std::string& number);

    CAfxRegExpNNTP m_parser;
    std::string m_output;
    bool m_headerAsReferences = false;
};
