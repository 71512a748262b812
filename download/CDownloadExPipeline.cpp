/*
 * Routes the processing of fetched articles to the one CArticlePipeline that CDownloadEx holds.
 * Pipeline builds that pipeline on first use and replaces it whenever the host, newsgroup, mode or
 * folders change. ProcessArticlesEx then gives it the lent database connection and the download's
 * tally before processing. ProcessFetched first hands over text that was already fetched.
 */
#include "download/CArticlePipeline.h"
#include "download/CDownloadEx.h"

CDownloadEx::CDownloadEx(const CEngineContext& context) : m_context(context) {}

CDownloadEx::CDownloadEx(std::string host, std::string newsgroup, const CEngineContext& context)
    : m_context(context), m_host(std::move(host)), m_newsgroup(std::move(newsgroup))
{
}

CArticlePipeline& CDownloadEx::Pipeline(const std::string& host, const std::string& newsgroup, int mode,
                                        const std::string& groupFolder, const std::string& detachFolder)
{
    // A pipeline is reused only while Serves accepts all five values; otherwise a new one replaces
    // it, and the new one is given the current listener.
    if (!m_pipeline || !m_pipeline->Serves(host, newsgroup, mode, groupFolder, detachFolder))
    {
        m_pipeline =
            std::make_shared<CArticlePipeline>(host, newsgroup, mode, groupFolder, detachFolder, Sink());
        m_pipeline->SetArticleListener(m_listener);
    }
    return *m_pipeline;
}

void CDownloadEx::ProcessArticlesEx(const std::string& host, const std::string& newsgroup, int mode,
                                    const std::string& groupFolder, const std::string& detachFolder,
                                    const std::vector<std::string>& numbers, CADODatabase* lent)
{
    CArticlePipeline& pipeline = Pipeline(host, newsgroup, mode, groupFolder, detachFolder);
    // Connection and tally are set on every call, so a reused pipeline works with this call's
    // connection and tally.
    pipeline.SetLentConnection(lent);
    pipeline.SetTally(&m_tally);
    pipeline.ProcessArticlesEx(numbers);
}

void CDownloadEx::ProcessFetched(const std::string& host, const std::string& newsgroup, int mode,
                                 const std::string& groupFolder, const std::string& detachFolder,
                                 const std::string& number, const std::string& text, CADODatabase* lent)
{
    // With empty text nothing is lent, and the number is processed like any other single number.
    if (!text.empty())
        Pipeline(host, newsgroup, mode, groupFolder, detachFolder).LendFetchedText(number, text);
    ProcessArticlesEx(host, newsgroup, mode, groupFolder, detachFolder, {number}, lent);
}
