#pragma once
#include "core/CEngineContext.h"
#include "download/CNzbDocument.h"
#include "download/CNzbFetcher.h"

#include <set>
#include <string>
#include <vector>

class IHostSource;
class CNzbSegmentStore;

// One NZB import: fetches the files' segments (server after server), joins them,
// checks the set with its PAR2 files when it has any, fetching only the recovery
// volumes a repair needs, and places the good files in the download folder under
// the no-replace rule. A file that is incomplete and could not be repaired is
// never placed as a good file: it stays with the import's work files.
class CNzbImport
{
public:
    struct SOptions
    {
        std::vector<std::string> servers; // in the order they are asked
        std::string folder;               // the download folder
        std::string name;                 // the NZB's name: its work folder's
        int connections = 1;
    };
    struct SFileReport
    {
        std::string name;
        std::string placedName; // empty when the file was not placed
        std::vector<std::string> problems;
        bool Good() const { return !placedName.empty() && problems.empty(); }
    };
    enum class EPar2
    {
        None,     // the set has no PAR2 file
        Verified, // all files intact
        Repaired,
        Unrepairable,
        Failed, // par2 could not check the set
    };

    CNzbImport(const CNzbDocument& document, SOptions options, IHostSource& hosts,
               const CEngineContext& context);

    // Progress goes to the status bar (the terminal's progress line) unless a caller takes it.
    void SetProgress(CNzbFetcher::ProgressCallback callback) { m_progress = std::move(callback); }
    static void PostProgress(IMessageSink& sink, const CNzbFetcher::SProgress& progress);
    std::vector<SFileReport> Run();
    bool Stopped() const { return m_stopped; }
    EPar2 Par2State() const { return m_par2; }
    // "name.nzb" -> "name" as one safe path component.
    static std::string SetName(const std::string& nzbPath);
    // One line per file ("complete: NAME" or "incomplete: NAME: why"), the PAR2
    // result and a stop; allGood tells whether every file is good.
    std::vector<std::string> Summary(const std::vector<SFileReport>& reports, bool& allGood) const;
    // The folder with the per-segment state and the files not placed.
    std::string WorkFolder() const;

private:
    struct SEntry
    {
        const CNzbFile* file;
        SFileReport report;
        bool complete = false;
        std::set<uint64_t> explained; // segments the fetcher's report already covers
    };

    void Fetch(CNzbSegmentStore& store, const std::vector<SEntry*>& entries);
    void Join(CNzbSegmentStore& store, SEntry& entry);
    void CheckWithPar2(CNzbSegmentStore& store);
    std::vector<SEntry*> VolumesFor(uint64_t blocks);
    void Place(CNzbSegmentStore& store, SEntry& entry);
    std::string JoinedPath(const SEntry& entry) const;
    void Log(const std::string& line) const;

    const CNzbDocument& m_document;
    SOptions m_options;
    IHostSource& m_hosts;
    CEngineContext m_context;
    CNzbFetcher::ProgressCallback m_progress;
    std::vector<SEntry> m_entries;
    bool m_stopped = false;
    EPar2 m_par2 = EPar2::None;
};
