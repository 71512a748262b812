#include "download/CArticlePipeline.h"
#include "download/CDownloadEx.h"

CDownloadEx::CDownloadEx(std::string host, std::string newsgroup)
    : m_host(std::move(host)), m_newsgroup(std::move(newsgroup))
{
}

void CDownloadEx::ProcessArticlesEx(const std::string& host, const std::string& newsgroup, int mode,
                                    const std::string& groupFolder, const std::string& detachFolder,
                                    const std::vector<std::string>& numbers, CADODatabase* lent)
{
    CArticlePipeline pipeline(host, newsgroup, mode, groupFolder, detachFolder);
    pipeline.SetLentConnection(lent);
    pipeline.ProcessArticlesEx(numbers);
}
