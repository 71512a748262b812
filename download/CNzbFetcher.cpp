/*
 * Downloads the segments of NZB files from a list of servers in turn. Segments the store already
 * holds good count as done; the rest go to the first server, and what it fails to deliver goes to
 * the next. Each server is driven through one pipelined article window, and each received article
 * is decoded in memory and put in the segment store; a copy that decodes with a problem counts as
 * not delivered. Failure reasons are gathered per segment, and after the last server only those of
 * segments still undelivered are kept.
 */
#include "download/CNzbFetcher.h"

#include "core/CControlFlags.h"
#include "core/CLogActivity.h"
#include "download/CArticleWindow.h"
#include "download/CNzbArticleDecoder.h"
#include "download/CNzbSegmentStore.h"
#include "nntp/CMyNNTP.h"
#include "nntp/CNNTPError.h"

namespace
{
// Broken connections one server may cost before its remaining segments go to the next.
constexpr int MaxReconnects = 3;

bool IsMissingArticle(int status)
{
    // 430 (no article with that message-id) and 423 (no article with that number) mean asking this
    // server again cannot help.
    return status == 430 || status == 423;
}
} // namespace

CNzbFetcher::CNzbFetcher(IHostSource& hosts, std::vector<std::string> servers, int connections,
                         CNzbSegmentStore& store, const CEngineContext& context)
    : m_hosts(hosts), m_servers(std::move(servers)), m_connections(connections), m_store(store),
      m_context(context)
{
}

std::string CNzbFetcher::Key(const SRequest& request)
{
    // The key is the file name and segment number, as in "a.bin\n7".
    return request.file->name + "\n" + std::to_string(request.segment->number);
}

void CNzbFetcher::Fail(const SRequest& request, const std::string& server, const std::string& why)
{
    m_failures[Key(request)].push_back(server + ": " + why);
}

void CNzbFetcher::Fetch(const std::vector<const CNzbFile*>& files)
{
    std::vector<SRequest> requests;
    for (const CNzbFile* file : files)
    {
        for (const CNzbSegment& segment : file->segments)
        {
            ++m_state.segmentsTotal;
            // Segments already stored good count toward both totals and are not requested.
            if (m_store.HasGood(*file, segment.number))
                ++m_state.segmentsDone;
            else
                requests.push_back({file, &segment});
        }
    }
    if (m_progress)
        m_progress(m_state);
    for (const std::string& server : m_servers)
    {
        if (requests.empty() || m_stopped)
            break;
        // Only the requests this server left over are tried on the next one.
        requests = FetchFrom(server, requests);
    }
    // Only what no server delivered is reported; a stop is no failure.
    std::map<std::string, std::vector<std::string>> kept;
    for (const SRequest& request : requests)
    {
        auto failure = m_failures.find(Key(request));
        if (failure != m_failures.end())
            kept.insert(*failure);
    }
    m_failures = std::move(kept);
}

std::vector<CNzbFetcher::SRequest> CNzbFetcher::FetchFrom(const std::string& server,
                                                          const std::vector<SRequest>& requests)
{
    std::vector<SRequest> left;
    CMyNNTP first(m_hosts, m_context);
    first.ApplyTimeouts();
    first.SetQuiet(true);
    CArticleWindow window(first, m_hosts);
    window.Configure(server, "", CArticleWindow::DefaultDepth, m_connections);
    // Decoded straight from memory: the article never goes through a file.
    std::string article;
    size_t next = 0;
    int reconnects = 0;
    // Counts broken-connection tries per request on this server.
    std::vector<int> attempts(requests.size(), 0);
    auto id = [&requests](size_t index) { return "<" + requests[index].segment->messageId + ">"; };
    for (size_t at = 0; at < requests.size();)
    {
        if (first.IsAborted())
        {
            m_stopped = true;
            break;
        }
        if (window.Empty())
        {
            // An empty window means nothing is in flight. reconnects counts every connect made
            // here, the first included, so at most four connects are made per server.
            const int connected = first.IsConnected()            ? NntpCode::Success
                                  : reconnects++ > MaxReconnects ? NntpCode::ConnectTerminated
                                                                 : first.NConnect(server);
            if (connected != NntpCode::Success)
            {
                CLogActivity(m_context.Sink())
                    .Log("NZB: server " + server +
                         " could not be reached: " + CNNTPError::GetErrorString(connected));
                // Without a connection, every remaining request fails on this server and is handed
                // to the next.
                for (; at < requests.size(); ++at)
                {
                    Fail(requests[at], server, "not reached");
                    left.push_back(requests[at]);
                }
                break;
            }
            // The window restarts at the current request, and next is the first id not yet queued.
            window.Start(id(at));
            next = at + 1;
        }
        // Fill tops up the pipeline with the following message-ids until the list runs out.
        window.Fill(
            [&]() -> std::optional<std::string>
            { return next < requests.size() ? std::optional<std::string>(id(next++)) : std::nullopt; });
        // The code treats each received article as the reply for requests[at], in queue order.
        const int code = window.ReceiveInto(article);
        const int status = window.LastArticleStatus();
        // A copy that does not decode counts as missing: the next server may hold a good one.
        const std::string damage = code == NntpCode::Success ? Store(requests[at], article) : std::string();
        if (code == NntpCode::Success && damage.empty())
        {
            ++at;
            continue;
        }
        if (code == NntpCode::Aborted)
            continue; // the check at the top ends the loop
        // A damaged copy, a missing article or a second broken try ends this request here; a first
        // broken try leaves at unchanged, so the request is asked again.
        if (code == NntpCode::Success || IsMissingArticle(status) || ++attempts[at] >= 2)
        {
            Fail(requests[at], server,
                 IsMissingArticle(status)    ? "no such article (" + std::to_string(status) + ")"
                 : code == NntpCode::Success ? damage
                                             : CNNTPError::GetErrorString(code));
            left.push_back(requests[at]);
            ++at;
        }
        // Anything else broke the connection; the window starts again at this request.
    }
    window.FinishAndQuit();
    return left;
}

std::string CNzbFetcher::Store(const SRequest& request, std::string_view article)
{
    // The byte count includes every received article, damaged or not.
    m_state.bytes += article.size();
    // Reusing m_decoded keeps its buffer from one article to the next.
    CNzbDecoded& decoded = m_decoded;
    CNzbArticleDecoder::Decode(article, decoded);
    if (!decoded.problem.empty())
    {
        // The first damaged copy is kept for a PAR2 repair, whose blocks it may still feed.
        if (!m_store.Has(*request.file, request.segment->number))
            m_store.Put(*request.file, request.segment->number, decoded);
        return decoded.problem;
    }
    // A good copy is put even when a damaged one was stored before.
    m_store.Put(*request.file, request.segment->number, decoded);
    ++m_state.segmentsDone;
    if (m_progress)
        m_progress(m_state);
    return {};
}
