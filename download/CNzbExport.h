#pragma once
#include "core/CEngineContext.h"
#include "download/CNzbWriter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class IHostSource;
class CMyNNTP;

// Builds NZB files from a newsgroup's stored articles: the rows of one
// multi-part series become the segments of one file, in part order. The rows
// keep no article size, so each segment's size (and the message-id of a row
// stored without one) comes from the server's overview, one XOVER over the
// rows' numbers; an article the overview does not list is asked by HEAD (its
// Bytes header). A size nothing tells stays 0.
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

    struct SFacts
    {
        std::string messageId;
        uint64_t bytes = 0;
    };

    bool ReadRow(long long id, SRow& row);
    bool Connect();
    // The overview's message-id and size of each article of the numbers the server lists.
    std::map<long long, SFacts> Overview(std::vector<long long> numbers);
    void ReadOverview(long long first, long long last, std::map<long long, SFacts>& facts);
    // The message-id and Bytes header by HEAD; empty when the server does not give them.
    SFacts ByHead(long long number);
    static long long Seconds(const std::string& storedDate);

    std::string m_host;
    std::string m_newsgroup;
    int m_mode;
    IHostSource& m_hosts;
    CEngineContext m_context;
    std::unique_ptr<CMyNNTP> m_session;
    bool m_unreachable = false;
    std::vector<std::string> m_skipped;
};
