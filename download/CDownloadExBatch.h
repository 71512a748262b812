#pragma once
#include "download/CArticleWindow.h"
#include "download/CDownloadEx.h"
#include "nntp/CCatalogueHosts.h"
#include "nntp/CMyNNTP.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CADODatabase;
class CAfxDataAccessNNTP;

// The state of one batch download or on-demand fetch: the session, the folders,
// the article in hand, and the walk over the article numbers.
struct CDownloadEx::CBatch
{
    enum class EFetchNext
    {
        Process, // the article is in its file
        Skip,    // go on with the next number
        Stop,    // end the walk
    };

    CBatch(CDownloadEx& owner, IHostSource* hostSource)
        : owner(owner), nntp(hostSource ? *hostSource : catalogueHosts, owner.m_context),
          window(nntp, hostSource ? *hostSource : catalogueHosts)
    {
    }

    IMessageSink& Sink() const { return owner.Sink(); }
    void WalkRange(CAfxDataAccessNNTP& store, const CArticleRange& numbers);
    void ReportProgress(uint64_t index, uint64_t total);
    bool IsStored(CAfxDataAccessNNTP& store, long long number);
    // The file of the article numbered number in the newsgroup's folder.
    std::string ArticleFile(const std::string& number) const;
    // Synchronization mode selects the newsgroup again before each fetch.
    void SelectAgain();
    int FetchCurrent();
    // The next number after the window's last request that is not stored yet.
    std::optional<long long> NextToRequest();
    EFetchNext FetchWithPolicy();
    // Counts the article in hand as fetched: it is in its file.
    EFetchNext Fetched();
    // Counts a failure with the session's reason for code.
    void ArticleFailed(int code);
    void NewsgroupFailed(int code);
    // Multi-part sets of this download still short of parts: each missing part is
    // reported in the decoder's words and the set counts as failed.
    void ReportWaitingSets(CAfxDataAccessNNTP& store);
    // Synchronization mode: connect, fetch and process one article, then display it.
    void FetchOnDemand(const std::string& host, const std::string& newsgroup, const std::string& number,
                       const std::shared_ptr<CADODatabase>& connection);

    CDownloadEx& owner;
    CCatalogueHosts catalogueHosts;
    CMyNNTP nntp;
    // Requests in flight ahead of the walk (batch mode only).
    CArticleWindow window;
    // The walk in progress: its store, numbers, current index and the index of
    // the next number to consider for a request ahead.
    CAfxDataAccessNNTP* store = nullptr;
    const CArticleRange* numbers = nullptr;
    uint64_t index = 0;
    uint64_t ahead = 0;
    std::string context; // names the operation in the event log
    int result = 1;
    int mode = 0;
    std::string groupFolder;
    std::string detachFolder;
    std::string tempFolder;
    std::string currentArticle;
    // Synchronization mode: the header list's connection, lent to the pipeline.
    std::shared_ptr<CADODatabase> lent;
};
