/*
 * Keeps the running counts of a download and a bounded list of failure reasons. It also merges
 * another newsgroup's tally into this one, and SummaryText words the counts for display.
 */
#include "download/CDownloadTally.h"

namespace
{
// The count with the singular or plural noun: 1 gives "1 article", while 0 and 2 give "0 articles"
// and "2 articles".
std::string Counted(uint64_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}
} // namespace

void CDownloadTally::ArticleFetched(uint64_t bytes)
{
    ++m_fetched;
    m_bytes += bytes;
}

void CDownloadTally::Failed(const std::string& reason)
{
    ++m_failed;
    Keep(reason);
}

void CDownloadTally::NewsgroupFailed(const std::string& reason)
{
    ++m_failedNewsgroups;
    Keep(reason);
}

void CDownloadTally::Keep(const std::string& reason)
{
    // Once MaxReasons reasons are kept, further reasons are dropped, but their failures are still
    // counted.
    if (m_reasons.size() < MaxReasons)
        m_reasons.push_back(reason);
}

void CDownloadTally::Add(const CDownloadTally& other)
{
    m_fetched += other.m_fetched;
    m_bytes += other.m_bytes;
    m_decoded += other.m_decoded;
    m_failed += other.m_failed;
    m_skipped += other.m_skipped;
    m_failedNewsgroups += other.m_failedNewsgroups;
    for (const std::string& reason : other.m_reasons)
        Keep(reason);
}

std::string CDownloadTally::SummaryText() const
{
    std::string text = Counted(m_fetched, "article", "articles") + " fetched, " +
                       Counted(m_decoded, "file", "files") + " decoded, " + std::to_string(m_failed) +
                       " failed, " + std::to_string(m_skipped) + " skipped";
    // The newsgroup part appears only when a newsgroup failed, for example ", 1 newsgroup failed".
    if (m_failedNewsgroups != 0)
        text += ", " + Counted(m_failedNewsgroups, "newsgroup", "newsgroups") + " failed";
    return text;
}
