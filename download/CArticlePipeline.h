#pragma once
#include "core/CEventLog.h"
#include "db/CAfxDataAccessNNTP.h"
#include "download/CMessageFilter.h"
#include "text/CAfxRegExpNNTP.h"
#include "text/CArticleRenderer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CADODatabase;
class CDbTransaction;
class CDownloadTally;
class IMessageSink;

// Turns fetched article files of one newsgroup into stored results: decoded
// attachments in the Detach folder, the Article row and thread counts, and the
// article kept as text, as text without its attachment blocks, or as an .mht page;
// numbered parts of multi-part posts go to the multi-part assembly.
//
// CDownloadEx::ProcessArticlesEx creates one pipeline per call. The per-call
// objects (article database, event log writer, parser, renderer) live as long as
// the pipeline. The fixed-name work files live in a folder of this pipeline's own.
class CArticlePipeline
{
public:
    // mode: the synchronization-mode flag at call time (1 on-line, 0 batch).
    CArticlePipeline(std::string host, std::string newsgroup, int mode, std::string groupFolder,
                     std::string detachFolder, IMessageSink& sink);
    ~CArticlePipeline();
    CArticlePipeline(const CArticlePipeline&) = delete;
    CArticlePipeline& operator=(const CArticlePipeline&) = delete;

    // In synchronization mode the part records go through the header list's connection.
    void SetLentConnection(CADODatabase* lent) { m_lent = lent; }
    // Where decoded files and failures are counted; none: not counted.
    void SetTally(CDownloadTally* tally) { m_tally = tally; }
    // Told of the rows each article's commit stores (none: nobody is told).
    void SetArticleListener(std::shared_ptr<IArticleListener> listener);

    // Every number in order; a failure of one article goes to the event log and the
    // next one is processed.
    void ProcessArticlesEx(const std::vector<std::string>& numbers);
    // The text of article number exactly as just written to its file, lent for the
    // next ProcessArticlesEx call, which takes it instead of reading the file back.
    // A text lent for another number is not used. The caller keeps it alive until
    // that call returns.
    void LendFetchedText(const std::string& number, const std::string& text);

    const std::string& WorkFolder() const { return m_workFolder; }
    // True when the pipeline was made for these values (and may serve another call).
    bool Serves(const std::string& host, const std::string& newsgroup, int mode,
                const std::string& groupFolder, const std::string& detachFolder) const;

private:
    struct SArticle
    {
        std::string number;
        std::string header;
        std::string body;
        CHeaderMap fields;
        std::string type;
        std::vector<std::string> blocks;
        std::vector<std::string> attachments;
        bool blockFailed = false;

        // Empty again for the next article; the blocks are left to the parser,
        // which sets them for each article and reuses their buffers.
        void Reset(const std::string& n)
        {
            number = n;
            header.clear();
            body.clear();
            fields.clear();
            type.clear();
            attachments.clear();
            blockFailed = false;
        }
    };

    void ProcessEach(const std::vector<std::string>& numbers);
    void ProcessArticle(const std::string& number);
    // The article's file as text: the lent text when it is this article's.
    const std::string& ArticleText(const std::string& number, const std::string& path);
    // The Article row, the thread counts and what becomes of the article file
    // (page, text without blocks, or part), the rows committed once.
    void StoreAndFile(SArticle& article, const std::string& text);
    void DecodeBlocks(SArticle& article);
    void DecodeYEncBlock(SArticle& article, size_t block);
    // The decoder's report to the activity log and the event log, counted as a failure.
    void ReportDecodeFailure(const SArticle& article, const std::string& report);
    void StoreArticle(SArticle& article);
    // On the way out of a failed article: the rows stored before the failure stay.
    void KeepStoredRows(CDbTransaction& transaction);
    void ConvertToPage(const SArticle& article, const std::string& text);
    void RewriteWithoutBlocks(const SArticle& article);
    // The part's records, committed with the article's row (see StoreAndFile);
    // a part that completes its series is joined after that commit.
    void HandOverPart(SArticle& article, const std::function<void()>& commit);
    void CleanUp(const SArticle& article);
    std::string ArticlePath(const std::string& number) const;

    IMessageSink& m_sink;
    std::string m_host;
    std::string m_newsgroup;
    int m_mode;
    std::string m_groupFolder;
    std::string m_detachFolder;
    std::string m_workFolder;
    CADODatabase* m_lent = nullptr;
    CDownloadTally* m_tally = nullptr;
    CAfxDataAccessNNTP m_store;
    CEventLog m_eventLog;
    CAfxRegExpNNTP m_parser;
    CArticleRenderer m_renderer;
    CMessageFilter m_filter;
    SArticle m_article;
    std::string m_lentNumber;
    const std::string* m_lentText = nullptr;
    std::string m_readText;
};
