#pragma once
#include "core/CEngineContext.h"
#include "download/CNzbArticleDecoder.h"
#include "download/CNzbDocument.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class CNzbSegmentStore;
class IHostSource;

// Fetches NZB segments by message-id with the pipelined article window over
// parallel connections, server after server: what the first server lacks (430,
// 423), could not deliver or delivered damaged (a CRC or size that does not match,
// a body that does not decode) is asked of the next one. Every segment received is
// decoded and stored at once, so a stop keeps everything fetched so far.
class CNzbFetcher
{
public:
    struct SProgress
    {
        uint64_t segmentsDone = 0;
        uint64_t segmentsTotal = 0;
        uint64_t bytes = 0; // article bytes received
    };
    using ProgressCallback = std::function<void(const SProgress&)>;

    CNzbFetcher(IHostSource& hosts, std::vector<std::string> servers, int connections,
                CNzbSegmentStore& store, const CEngineContext& context);

    void SetProgress(ProgressCallback callback) { m_progress = std::move(callback); }
    // Fetches the segments of files that are not stored yet.
    void Fetch(const std::vector<const CNzbFile*>& files);
    bool Stopped() const { return m_stopped; }
    // Per segment not got, what each server said: "host: no such article" ...
    const std::map<std::string, std::vector<std::string>>& Failures() const { return m_failures; }

private:
    struct SRequest
    {
        const CNzbFile* file;
        const CNzbSegment* segment;
    };

    // Asks one server for every request; returns those it could not deliver.
    std::vector<SRequest> FetchFrom(const std::string& server, const std::vector<SRequest>& requests);
    // Stores the segment; returns why it is damaged, empty when it decoded.
    std::string Store(const SRequest& request, std::string_view article);
    void Fail(const SRequest& request, const std::string& server, const std::string& why);
    static std::string Key(const SRequest& request);

    IHostSource& m_hosts;
    std::vector<std::string> m_servers;
    int m_connections;
    CNzbSegmentStore& m_store;
    CEngineContext m_context;
    ProgressCallback m_progress;
    SProgress m_state;
    bool m_stopped = false;
    std::map<std::string, std::vector<std::string>> m_failures;
    CNzbDecoded m_decoded; // its buffer serves one segment after another
};
