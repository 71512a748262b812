#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// What a batch download did, counted where it happens: articles fetched and
// skipped, files decoded, and every failure with the reason, so that a front end
// can say how a run went without reading the activity log.
class CDownloadTally
{
public:
    // Reasons kept word for word; later failures are only counted.
    static constexpr size_t MaxReasons = 50;

    void ArticleFetched(uint64_t bytes);
    void FileDecoded() { ++m_decoded; }
    // An article the server no longer has (423), or one dropped on purpose.
    void ArticleSkipped() { ++m_skipped; }
    // An article, a decode or a join that failed.
    void Failed(const std::string& reason);
    // A newsgroup that could not be downloaded at all (connection, selection).
    void NewsgroupFailed(const std::string& reason);
    // Adds the counts and reasons of another newsgroup's download.
    void Add(const CDownloadTally& other);
    // Multi-part sets (by series key) that got a part and are not joined yet.
    void PartWaiting(const std::string& key) { m_waiting.insert(key); }
    void SetJoined(const std::string& key) { m_waiting.erase(key); }
    const std::set<std::string>& WaitingSets() const { return m_waiting; }

    uint64_t Fetched() const { return m_fetched; }
    uint64_t Bytes() const { return m_bytes; }
    uint64_t Decoded() const { return m_decoded; }
    uint64_t FailedCount() const { return m_failed; }
    uint64_t Skipped() const { return m_skipped; }
    uint64_t FailedNewsgroups() const { return m_failedNewsgroups; }
    bool AnyFailure() const { return m_failed != 0 || m_failedNewsgroups != 0; }
    const std::vector<std::string>& Reasons() const { return m_reasons; }
    // "3 articles fetched, 2 files decoded, 1 failed, 0 skipped", with the failed
    // newsgroups when there are any.
    std::string SummaryText() const;

private:
    void Keep(const std::string& reason);

    uint64_t m_fetched = 0;
    uint64_t m_bytes = 0;
    uint64_t m_decoded = 0;
    uint64_t m_failed = 0;
    uint64_t m_skipped = 0;
    uint64_t m_failedNewsgroups = 0;
    std::vector<std::string> m_reasons;
    std::set<std::string> m_waiting;
};
