#pragma once
#include "core/CEngineContext.h"
#include "download/CArticleWindow.h"
#include "download/CDownloadTally.h"

#include <memory>
#include <string>
#include <vector>

class CADODatabase;
class CArticlePipeline;
class CArticleRange;
class IArticleListener;
class IHeaderList;
class IHostSource;

// The engine that turns one newsgroup of one server into stored articles.
//
// The class is split over source files by concern: the article pipeline's entry
// (ProcessArticlesEx) is in CDownloadExPipeline.cpp and hands the work to
// CArticlePipeline; the batch download (Download, RangeDownload) and the
// on-demand fetch (ShowArticle) add their own source file next to it.
class CDownloadEx
{
public:
    explicit CDownloadEx(const CEngineContext& context);
    CDownloadEx(std::string host, std::string newsgroup, const CEngineContext& context);

    // The batch download of the object's host and newsgroup (one scan job).
    void Download();
    // Fetches each number of the range that is not stored yet and processes it at
    // once; 1, or 0 when a reconnect failed or (synchronization mode) the article is gone.
    int RangeDownload(const std::string& host, const std::string& newsgroup, const CArticleRange& numbers);
    // Synchronization mode: fetches the article if it is not stored yet; then the
    // page goes to the article view (message 1047).
    void ShowArticle(const std::string& host, const std::string& newsgroup, const std::string& number);
    // Set when opening the connection failed; the autoscan then ends its run.
    int Failed() const { return m_nFailed; }
    // What the downloads of this object did since its last Download() began.
    const CDownloadTally& Tally() const { return m_tally; }
    // Server records for the session; the catalogue's when none is set (before the first fetch).
    void SetHostSource(IHostSource* hosts) { m_hostSource = hosts; }
    // The header list ShowArticle asks for its connection; none: no connection.
    void SetHeaderList(IHeaderList* list) { m_headerList = list; }
    // Told of the Article rows each commit of the batch download stores or expires
    // (the header list's row listener), so a shown newsgroup fills as articles arrive.
    void SetArticleListener(std::shared_ptr<IArticleListener> listener) { m_listener = std::move(listener); }
    // ARTICLE requests in flight per connection in the batch download; 1 asks
    // for one article at a time.
    void SetArticleWindow(size_t depth) { m_articleWindow = depth; }

    // Processes the fetched article files <groupFolder>/<n> of the list, in order:
    // decoded attachments, the Article row, the text, .mht page or part hand-over.
    // mode is the synchronization-mode flag at call time. In synchronization mode
    // lent is the header list's connection (null: the article database's own).
    // Calls for the same newsgroup, mode and folders share one pipeline, so that the
    // article database stays open between the articles of a range.
    void ProcessArticlesEx(const std::string& host, const std::string& newsgroup, int mode,
                           const std::string& groupFolder, const std::string& detachFolder,
                           const std::vector<std::string>& numbers, CADODatabase* lent = nullptr);

    // ProcessArticlesEx of the one article just fetched; text is its file's content
    // when it is still at hand (empty: the file is read).
    void ProcessFetched(const std::string& host, const std::string& newsgroup, int mode,
                        const std::string& groupFolder, const std::string& detachFolder,
                        const std::string& number, const std::string& text, CADODatabase* lent);

    const std::string& Host() const { return m_host; }
    const std::string& Newsgroup() const { return m_newsgroup; }

private:
    // Connection and folders of the batch download (CDownloadExBatch.cpp).
    struct CBatch;
    CBatch& Batch();

    IMessageSink& Sink() const { return m_context.Sink(); }
    // The pipeline for these values, made anew when the last one served others.
    CArticlePipeline& Pipeline(const std::string& host, const std::string& newsgroup, int mode,
                               const std::string& groupFolder, const std::string& detachFolder);

    CEngineContext m_context;
    std::string m_host;
    std::string m_newsgroup;
    // Made on first use; shared_ptr so that the pipeline's files need not see it.
    std::shared_ptr<CBatch> m_batch;
    // The pipeline of the last ProcessArticlesEx call (CDownloadExPipeline.cpp).
    std::shared_ptr<CArticlePipeline> m_pipeline;
    int m_nFailed = 0;
    CDownloadTally m_tally;
    IHostSource* m_hostSource = nullptr;
    IHeaderList* m_headerList = nullptr;
    std::shared_ptr<IArticleListener> m_listener;
    size_t m_articleWindow = CArticleWindow::DefaultDepth;
};
