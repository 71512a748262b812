#include "download/CArticlePipeline.h"

#include "core/CCustomException.h"
#include "core/CFunctionHandler.h"
#include "core/FileOps.h"
#include "core/TextTools.h"
#include "db/CDbTransaction.h"
#include "download/CAfxEncode.h"
#include "download/CDownloadTally.h"
#include "download/CMultiPartAssembly.h"
#include "download/DownloadControl.h"
#include "download/PipelineFiles.h"
#include "text/CEncodedWords.h"

#include <cstdio>
#include <unistd.h>

namespace
{
const char* const kHeaderFile = "header.txt";
const char* const kBodyFile = "body.txt";

std::string BlockFileName(size_t block)
{
    char name[32];
    std::snprintf(name, sizeof name, "temp%zu.txt", block);
    return name;
}

// Article numbers name files in the group folder: decimal digits only.
bool IsArticleNumber(const std::string& number)
{
    if (number.empty() || number.size() > 19)
        return false;
    for (char c : number)
        if (c < '0' || c > '9')
            return false;
    return true;
}

const std::string& Field(const CHeaderMap& fields, const std::string& name)
{
    static const std::string empty;
    const auto found = fields.find(name);
    return found == fields.end() ? empty : found->second;
}
} // namespace

CArticlePipeline::CArticlePipeline(std::string host, std::string newsgroup, int mode, std::string groupFolder,
                                   std::string detachFolder, IMessageSink& sink)
    : m_sink(sink), m_host(std::move(host)), m_newsgroup(std::move(newsgroup)), m_mode(mode),
      m_groupFolder(std::move(groupFolder)), m_detachFolder(std::move(detachFolder)),
      m_workFolder(PipelineWorkFolder()), m_store(m_host, m_newsgroup, m_mode)
{
}

void CArticlePipeline::SetArticleListener(std::shared_ptr<IArticleListener> listener)
{
    m_store.SetArticleListener(std::move(listener));
}

CArticlePipeline::~CArticlePipeline()
{
    // Fails, and keeps them, while files of an article that ended in an error are there.
    ::rmdir(JoinPath(m_workFolder, "decoded").c_str());
    ::rmdir(m_workFolder.c_str());
}

bool CArticlePipeline::Serves(const std::string& host, const std::string& newsgroup, int mode,
                              const std::string& groupFolder, const std::string& detachFolder) const
{
    return host == m_host && newsgroup == m_newsgroup && mode == m_mode && groupFolder == m_groupFolder &&
           detachFolder == m_detachFolder;
}

std::string CArticlePipeline::ArticlePath(const std::string& number) const
{
    return JoinPath(m_groupFolder, number);
}

void CArticlePipeline::ProcessArticlesEx(const std::vector<std::string>& numbers)
{
    ProcessEach(numbers);
    // What was lent is the caller's again.
    m_lentNumber.clear();
    m_lentText = nullptr;
}

void CArticlePipeline::ProcessEach(const std::vector<std::string>& numbers)
{
    for (const std::string& number : numbers)
    {
        const std::string context = "function: CDownloadEx::ProcessArticlesEx  server: " + m_host +
                                    " news group: " + m_newsgroup + " article: " + number;
        PostLogMessage(m_sink, "Parsing " + number + "...");
        if (m_mode == 0 && m_store.ArticleExists(number))
            continue;
        try
        {
            ProcessArticle(number);
        }
        catch (...)
        {
            const std::string text = CFunctionHandler(context).Describe(std::current_exception());
            if (m_tally)
                m_tally->Failed(text);
            m_eventLog.Write(text);
        }
    }
}

void CArticlePipeline::LendFetchedText(const std::string& number, const std::string& text)
{
    m_lentNumber = number;
    m_lentText = &text;
}

const std::string& CArticlePipeline::ArticleText(const std::string& number, const std::string& path)
{
    const std::string* lent = m_lentNumber == number ? m_lentText : nullptr;
    m_lentNumber.clear();
    m_lentText = nullptr;
    if (lent)
        return *lent;
    m_readText = ReadWholeFile(path);
    return m_readText;
}

void CArticlePipeline::ProcessArticle(const std::string& number)
{
    if (!IsArticleNumber(number))
        RaiseError("Invalid article number " + number);
    const std::string path = ArticlePath(number);
    const std::string& text = ArticleText(number, path);
    // The article's buffers are kept from the one before: fresh memory for a large
    // article costs more than the copy into it.
    SArticle& article = m_article;
    article.Reset(number);
    m_parser.SplitHeaderBody(text, article.header, article.body);
    if (article.header.empty() && article.body.empty())
        return;
    WriteWorkFile(m_workFolder, kHeaderFile, article.header);
    WriteWorkFile(m_workFolder, kBodyFile, article.body);
    m_parser.ParseHeaders(article.header, article.body, article.fields);

    char sizeText[32];
    // The text is the whole file: its size is the file's.
    std::snprintf(sizeText, sizeof sizeText, "%u", static_cast<unsigned>(text.size() / 1000));
    // The log shows the subject as the header list does: decoded, on one line.
    PostLogMessage(m_sink, "Downloaded article " + number + "  size: " + sizeText + " KB  subject: " +
                               CEncodedWords::DecodeHeaderValue(Field(article.fields, "Subject")));

    m_parser.ExtractEncodedBlocks(article.body, article.type, article.blocks);
    DecodeBlocks(article);

    if (!m_filter.IsAccepted(m_host, m_newsgroup, Field(article.fields, "Subject"), article.body))
    {
        // Decoded files stay, as do the work files; they are overwritten by the next article.
        ::unlink(path.c_str());
        return;
    }
    StoreAndFile(article, text);
    CleanUp(article);
}

void CArticlePipeline::StoreAndFile(SArticle& article, const std::string& text)
{
    // One transaction for every row of the article. A failing later step keeps
    // what was stored before it, as when each statement committed on its own.
    CDbTransaction transaction(*m_store.Connection());
    bool committed = false;
    const auto commit = [&]
    {
        if (!committed)
            transaction.Commit();
        committed = true;
    };
    try
    {
        StoreArticle(article);
        PostLogMessage(m_sink, "Parsing article...");
        if (Field(article.fields, "MultiPart") == "1")
        {
            commit();
            ConvertToPage(article, text);
        }
        else if (!article.type.empty())
        {
            commit();
            RewriteWithoutBlocks(article);
        }
        else
            HandOverPart(article, commit);
        commit();
    }
    catch (...)
    {
        if (!committed)
            KeepStoredRows(transaction);
        throw;
    }
}

void CArticlePipeline::DecodeBlocks(SArticle& article)
{
    // The size groups of each yEnc match, read before anything else uses the parser.
    std::vector<std::pair<int64_t, int64_t>> yencSizes;
    if (article.type == "Y")
        for (size_t j = 0; j < article.blocks.size() && j < m_parser.GetMatchCount(); ++j)
            yencSizes.emplace_back(CAfxRegExpNNTP::LeadingNumber(m_parser.GetMatch(j, 1)),
                                   CAfxRegExpNNTP::LeadingNumber(m_parser.GetMatch(j, 3)));

    for (size_t j = 0; j < article.blocks.size(); ++j)
    {
        const std::string blockFile = BlockFileName(j);
        WriteWorkFile(m_workFolder, blockFile, article.blocks[j]);
        std::string decoded;
        std::string report;
        if (article.type == "B" || article.type == "U" || article.type == "H")
        {
            CAfxEncode decoder;
            decoded = decoder.DecodeSingleBlock(JoinPath(m_workFolder, blockFile), m_detachFolder);
        }
        else if (article.type == "Y")
        {
            if (j >= yencSizes.size() || yencSizes[j].first != yencSizes[j].second)
            {
                // One part of a multi-part post: the assembly takes over.
                article.type.clear();
                return;
            }
            decoded = DecodeYEncInto(JoinPath(m_workFolder, blockFile), JoinPath(m_workFolder, "decoded"),
                                     m_detachFolder, report);
        }
        if (decoded.empty())
        {
            article.blockFailed = true;
            ReportDecodeFailure(article, report);
            continue;
        }
        article.attachments.push_back(decoded);
        PostLogMessage(m_sink, "Decoded file - " + decoded);
        if (m_tally)
            m_tally->FileDecoded();
    }
}

void CArticlePipeline::ReportDecodeFailure(const SArticle& article, const std::string& report)
{
    const std::string what = "Decoding an attachment of article " + article.number + " of " + m_newsgroup +
                             " failed; the article keeps it.";
    PostLogMessage(m_sink, what);
    PostLogLines(m_sink, report);
    m_eventLog.Write(report.empty() ? what : what + "\r\n" + report);
    if (m_tally)
        m_tally->Failed(what + (report.empty() ? "" : "\n" + report));
}

void CArticlePipeline::KeepStoredRows(CDbTransaction& transaction)
{
    // The article's own error is the one reported; a failed commit is written beside it.
    try
    {
        transaction.Commit();
    }
    catch (const CCustomException& error)
    {
        m_eventLog.Write("CDownloadEx::ProcessArticlesEx " + m_newsgroup + ": " + error.Message());
    }
}

void CArticlePipeline::StoreArticle(SArticle& article)
{
    // The store rewrites the subject of its copy; the part-marker test below needs
    // the subject as posted, so that a reply is never taken for a part.
    CHeaderMap stored = article.fields;
    m_store.AddArticle(stored, article.attachments, article.number, false);
    PostLogMessage(m_sink, "Updating thread info...");
    if (m_mode == 0)
        m_store.UpdateThreadCount(article.number);
}

void CArticlePipeline::ConvertToPage(const SArticle& article, const std::string& text)
{
    PostLogMessage(m_sink, "converted to HTML document.");
    std::string headerBlock;
    m_renderer.RenderHeaderBlock(article.header, article.body, headerBlock);
    const std::string path = ArticlePath(article.number);
    if (::rename(path.c_str(), (path + ".mht").c_str()) != 0)
        RaiseError("failed to create a file " + m_groupFolder + "/" + article.number + ".mht");
    std::string page;
    m_parser.InsertAfterBodyTag(text, headerBlock, page);
    ReplaceFileContent(path + ".mht", page);
}

void CArticlePipeline::RewriteWithoutBlocks(const SArticle& article)
{
    // A block that could not be decoded stays in the article: it is the only copy.
    if (article.blockFailed)
        return;
    std::string remaining;
    m_parser.RemoveEncodedBlocks(article.type, article.fields, article.body, remaining);
    ReplaceFileContent(ArticlePath(article.number), article.header + "\r\n\r\n" + remaining);
}

void CArticlePipeline::HandOverPart(SArticle& article, const std::function<void()>& commit)
{
    const std::string subject = Field(article.fields, "Subject");
    int part = 0;
    int total = 0;
    if (!m_parser.ParsePartNumbers(subject, part, total))
        return;
    if (StartsWithNoCase(subject, "re:") || StartsWithNoCase(subject, "<req>"))
        return;
    CMultiPartAssembly::SContext context;
    context.host = m_host;
    context.newsgroup = m_newsgroup;
    context.groupFolder = m_groupFolder;
    context.detachFolder = m_detachFolder;
    context.workFolder = m_workFolder;
    context.store = &m_store;
    context.lent = m_mode == 1 ? m_lent : nullptr;
    // Records written through a lent connection would wait for this one's write lock.
    if (context.lent)
        commit();
    context.eventLog = &m_eventLog;
    context.parser = &m_parser;
    context.tally = m_tally;
    context.sink = &m_sink;
    CMultiPartAssembly assembly(context);
    const CMultiPartAssembly::SRecorded series =
        assembly.RecordPart(article.number, part, total, article.fields, article.body);
    // The join reads and writes files for a while: no write lock is held over it.
    commit();
    if (series.complete)
        assembly.JoinRecorded(series, article.number, article.header);
}

void CArticlePipeline::CleanUp(const SArticle& article)
{
    for (const char* name : {kHeaderFile, kBodyFile})
        ::unlink(JoinPath(m_workFolder, name).c_str());
    for (size_t j = 0; j < article.blocks.size(); ++j)
        ::unlink(JoinPath(m_workFolder, BlockFileName(j)).c_str());
}
