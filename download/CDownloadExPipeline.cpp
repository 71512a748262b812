#include "download/CArticlePipeline.h"
#include "download/CDownloadEx.h"

CDownloadEx::CDownloadEx(const CEngineContext& context) : m_context(context) {}

CDownloadEx::CDownloadEx(std::string host, std::string newsgroup, const CEngineContext& context)
    : m_context(context), m_host(std::move(host)), m_newsgroup(std::move(newsgroup))
{
}

void CDownloadEx::ProcessArticlesEx(const std::string& host, const std::string& newsgroup, int mode,
                                    const std::string& groupFolder, const std::string& detachFolder,
                                    const std::vector<std::string>& numbers, CADODatabase* lent)
{
    if (!m_pipeline || !m_pipeline->Serves(host, newsgroup, mode, groupFolder, detachFolder))
    {
        m_pipeline =
            std::make_shared<CArticlePipeline>(host, newsgroup, mode, groupFolder, detachFolder, Sink());
        m_pipeline->SetArticleListener(m_listener);
    }
    m_pipeline->SetLentConnection(lent);
    m_pipeline->SetTally(&m_tally);
    m_pipeline->ProcessArticlesEx(numbers);
}
