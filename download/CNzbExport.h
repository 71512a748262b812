#pragma once
#include "core/CEngineContext.h"
#include "download/CNzbWriter.h"

#include <memory>
#include <string>
#include <vector>

class IHostSource;
class CMyNNTP;

// Builds NZB files from a newsgroup's stored articles: the rows of one
// multi-part series become the segments of one file, in part order. A row
// stored without its message-id (a header row of the on-line mode) gets it from
// the server by HEAD.
class CNzbExport
{
public:
    // mode: which article database of the newsgroup (1 on-line, 0 batch).
    CNzbExport(std::string host, std::string newsgroup, int mode, IHostSource& hosts,
               const CEngineContext& context);
    ~CNzbExport();

    std::vector<CNzbWriter::SFile> Collect(const std::vector<long long>& articleIds);
    // The article ids of every row of the series the article belongs to (itself alone
    // when its subject carries no part counter).
    std::vector<long long> SeriesOf(long long articleId);
    // Rows whose id could not be found, nor its message-id got; one line each.
    const std::vector<std::string>& Skipped() const { return m_skipped; }

private:
    struct SRow
    {
        long long id = 0;
        std::string subject;
        std::string sender;
        std::string messageId;
        std::string date;
    };

    bool ReadRow(long long id, SRow& row);
    // "<id>" by HEAD; empty when the server does not give it.
    std::string MessageIdByHead(long long number);
    static long long Seconds(const std::string& storedDate);

    std::string m_host;
    std::string m_newsgroup;
    int m_mode;
    IHostSource& m_hosts;
    CEngineContext m_context;
    std::unique_ptr<CMyNNTP> m_session;
    std::vector<std::string> m_skipped;
};
