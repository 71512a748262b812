#pragma once
#include <string>
#include <vector>

class CADODatabase;

// The engine that turns one newsgroup of one server into stored articles.
//
// The class is split over source files by concern: the article pipeline's entry
// (ProcessArticlesEx) is in CDownloadExPipeline.cpp and hands the work to
// CArticlePipeline; the batch download (Download, RangeDownload) and the
// on-demand fetch (ShowArticle) add their own source file next to it.
class CDownloadEx
{
public:
    CDownloadEx() = default;
    CDownloadEx(std::string host, std::string newsgroup);

    // Processes the fetched article files <groupFolder>/<n> of the list, in order:
    // decoded attachments, the Article row, the text, .mht page or part hand-over.
    // mode is the synchronization-mode flag at call time. In synchronization mode
    // lent is the header list's connection (null: the article database's own).
    void ProcessArticlesEx(const std::string& host, const std::string& newsgroup, int mode,
                           const std::string& groupFolder, const std::string& detachFolder,
                           const std::vector<std::string>& numbers, CADODatabase* lent = nullptr);

    const std::string& Host() const { return m_host; }
    const std::string& Newsgroup() const { return m_newsgroup; }

private:
    std::string m_host;
    std::string m_newsgroup;
};
