/*
 * Drives one NZB import. Run makes an entry per file and counts files the store has already placed
 * as complete. It fetches and joins every file that is not a recovery volume, runs a PAR2
 * check-and-repair that may fetch just enough volumes, then places complete files in the download
 * folder and returns their reports. Each SEntry in m_entries carries state between the steps:
 * complete, the report's problems and the segment numbers whose failure the fetcher already
 * described. m_stopped, taken from the fetcher, skips the PAR2 step and later fetches; m_par2
 * holds the PAR2 outcome, which Summary reports and uses to refuse allGood.
 */
#include "download/CNzbImport.h"

#include "core/CLogActivity.h"
#include "core/FileOps.h"
#include "core/Messages.h"
#include "download/CNzbFileJoiner.h"
#include "download/CNzbSegmentStore.h"
#include "download/CPar2Check.h"
#include "download/PipelineFiles.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <unistd.h>

namespace
{
// At most 50 numbers are listed. Example: 53 numbers give the first 50, then " and 3 more".
std::string NumberList(const std::vector<uint64_t>& numbers)
{
    std::string text;
    for (size_t i = 0; i < numbers.size() && i < 50; ++i)
        text += (i ? ", " : "") + std::to_string(numbers[i]);
    if (numbers.size() > 50)
        text += " and " + std::to_string(numbers.size() - 50) + " more";
    return text;
}

// Returns the last line that is not blank. Example: "a\nb\n\n" gives end 2 and start 1, so
// substr(2, 1) is "b". Empty text or text of only line breaks gives "no output".
std::string LastLine(const std::string& text)
{
    size_t end = text.find_last_not_of("\r\n");
    if (end == std::string::npos)
        return "no output";
    size_t start = text.find_last_of("\r\n", end);
    return text.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}
} // namespace

// The default progress callback captures the sink by pointer, not the context, and posts each
// update there.
CNzbImport::CNzbImport(const CNzbDocument& document, SOptions options, IHostSource& hosts,
                       const CEngineContext& context)
    : m_document(document), m_options(std::move(options)), m_hosts(hosts), m_context(context),
      m_progress([sink = &context.Sink()](const CNzbFetcher::SProgress& progress)
                 { PostProgress(*sink, progress); })
{
}

void CNzbImport::PostProgress(IMessageSink& sink, const CNzbFetcher::SProgress& progress)
{
    // A total of zero counts as 100 percent. Example: 30 of 120 segments gives 25.0.
    const float percent = progress.segmentsTotal == 0 ? 100.0f
                                                      : 100.0f * static_cast<float>(progress.segmentsDone) /
                                                            static_cast<float>(progress.segmentsTotal);
    // bytes >> 20 gives whole mebibytes, rounded down: 3000000 bytes show as 2 MB.
    CWindowMessage message = CWindowMessage::WithText(
        EWindow::MainWindow, Msg::UWM_UPDATE_SCREEN,
        "NZB: " + std::to_string(progress.segmentsDone) + " of " + std::to_string(progress.segmentsTotal) +
            " segments, " + std::to_string(progress.bytes >> 20) + " MB");
    message.percent = std::make_unique<float>(percent);
    sink.PostLatest(std::move(message));
}

std::string CNzbImport::WorkFolder() const
{
    // The work folder is inside the download folder and depends only on the NZB's name, so
    // importing the same NZB again opens the same segment store.
    return JoinPath(m_options.folder, ".nzb-" + MakeSafeComponent(m_options.name));
}

std::string CNzbImport::JoinedPath(const SEntry& entry) const
{
    return JoinPath({WorkFolder(), "joined", entry.file->name});
}

void CNzbImport::Log(const std::string& line) const
{
    CLogActivity(m_context.Sink()).Log("NZB " + m_options.name + ": " + line);
}

std::vector<CNzbImport::SFileReport> CNzbImport::Run()
{
    // The download folder is created first because the work folder and its "joined" folder live
    // inside it.
    std::filesystem::create_directories(m_options.folder);
    CNzbSegmentStore store(WorkFolder());
    EnsurePrivateFolder(JoinPath(WorkFolder(), "joined"));
    m_entries.clear();
    for (const CNzbFile& file : m_document.files)
    {
        // A nonempty placed name from the store means an earlier import placed this file; the
        // entry starts complete, so it is neither fetched nor joined again.
        SEntry entry{&file, {}, false, {}};
        entry.report.name = file.name;
        entry.report.placedName = store.PlacedName(file);
        entry.complete = !entry.report.placedName.empty();
        m_entries.push_back(std::move(entry));
    }
    // The recovery volumes wait until a check says how many blocks are wanted.
    std::vector<SEntry*> first;
    for (SEntry& entry : m_entries)
    {
        // Index files (VolumeBlocks of 0) are fetched with the data files; only recovery volumes
        // wait.
        if (!entry.complete && CPar2Check::VolumeBlocks(entry.file->name) == 0)
            first.push_back(&entry);
    }
    // Joining runs even after a stop, so whatever was fetched is joined and its problems reported.
    Fetch(store, first);
    for (SEntry* entry : first)
        Join(store, *entry);
    // The PAR2 step is skipped after a stop; placing still runs, and Place itself skips incomplete
    // and already placed files.
    if (!m_stopped)
        CheckWithPar2(store);
    for (SEntry& entry : m_entries)
        Place(store, entry);
    std::vector<SFileReport> reports;
    for (SEntry& entry : m_entries)
    {
        // Volumes never asked for are no file of the result.
        if (CPar2Check::VolumeBlocks(entry.file->name) > 0 && entry.report.placedName.empty() &&
            entry.report.problems.empty())
            continue;
        reports.push_back(entry.report);
    }
    return reports;
}

// A new fetcher is made for each call, so its failure map covers only this call's files. Nothing
// is fetched when there are no files or when an earlier fetch was stopped.
void CNzbImport::Fetch(CNzbSegmentStore& store, const std::vector<SEntry*>& entries)
{
    std::vector<const CNzbFile*> files;
    for (SEntry* entry : entries)
        files.push_back(entry->file);
    if (files.empty() || m_stopped)
        return;
    CNzbFetcher fetcher(m_hosts, m_options.servers, m_options.connections, store, m_context);
    fetcher.SetProgress(m_progress);
    fetcher.Fetch(files);
    m_stopped = fetcher.Stopped();
    for (SEntry* entry : entries)
    {
        for (const CNzbSegment& segment : entry->file->segments)
        {
            // Failures are looked up by the file name and segment number joined with a newline.
            auto failure = fetcher.Failures().find(entry->file->name + "\n" + std::to_string(segment.number));
            if (failure == fetcher.Failures().end())
                continue;
            // All servers' reasons are joined with "; ".
            std::string why;
            for (const std::string& reason : failure->second)
                why += (why.empty() ? "" : "; ") + reason;
            // A damaged copy is kept for PAR2; the joiner need not name its damage again.
            const bool kept = store.Has(*entry->file, segment.number);
            // Marking the segment lets Join drop the joiner's own "segment N:" damage line for it.
            entry->explained.insert(segment.number);
            // Example: "segment 7 not got (host: no such article)", or "segment 7: no good copy
            // (...)" when a damaged copy is stored.
            entry->report.problems.push_back("segment " + std::to_string(segment.number) +
                                             (kept ? ": no good copy (" : " not got (") + why + ")");
        }
    }
}

// Entries already complete, such as files placed earlier, are not joined again.
void CNzbImport::Join(CNzbSegmentStore& store, SEntry& entry)
{
    if (entry.complete)
        return;
    CNzbFileJoiner::SResult result = CNzbFileJoiner::Join(*entry.file, store, JoinedPath(entry));
    // Complete needs the file written with no missing and no damaged segment.
    entry.complete = result.Complete();
    // The fetcher's lines say why segments are missing; without them (a stop) say which.
    const bool explained = !entry.report.problems.empty();
    // The missing list is added only when the entry has no problem lines at all.
    if (!result.missing.empty() && !explained)
        entry.report.problems.push_back("segments missing: " + NumberList(result.missing));
    for (const std::string& damage : result.damaged)
    {
        // Example: with 7 explained, "segment 7: size differs" is dropped, but "segment 70: ..."
        // is kept, because the colon must follow the number.
        const bool said =
            std::any_of(entry.explained.begin(), entry.explained.end(),
                        [&damage](uint64_t number)
                        { return damage.starts_with("segment " + std::to_string(number) + ":"); });
        if (!said)
            entry.report.problems.push_back(damage);
    }
    // Adds a line so an unwritten file is not left without any problem listed.
    if (!result.written && result.missing.empty() && result.damaged.empty())
        entry.report.problems.push_back("could not be joined");
}

// Finds the first complete index file, with PAR2 name and no volume blocks, and collects the paths
// of files placed earlier as extra scan targets. It runs par2 only when some non-PAR2 file is
// still unplaced.
void CNzbImport::CheckWithPar2(CNzbSegmentStore& store)
{
    SEntry* index = nullptr;
    std::vector<std::string> extra;
    bool anyToCheck = false;
    for (SEntry& entry : m_entries)
    {
        const bool par2 = CPar2Check::IsPar2Name(entry.file->name);
        if (par2 && CPar2Check::VolumeBlocks(entry.file->name) == 0 && entry.complete && !index)
            index = &entry;
        // Files placed by an earlier import are scanned where they are.
        if (!entry.report.placedName.empty())
            extra.push_back(JoinPath(m_options.folder, entry.report.placedName));
        anyToCheck = anyToCheck || (!par2 && entry.report.placedName.empty());
    }
    // Every file was placed by an earlier import, after its own check.
    if (!anyToCheck)
        return;
    // With no usable index, the result is Failed if the set has any PAR2 name and None otherwise.
    if (!index)
    {
        bool hasPar2 =
            std::any_of(m_entries.begin(), m_entries.end(),
                        [](const SEntry& entry) { return CPar2Check::IsPar2Name(entry.file->name); });
        if (hasPar2)
            Log("the PAR2 index file could not be got; the set was not verified.");
        m_par2 = hasPar2 ? EPar2::Failed : EPar2::None;
        return;
    }
    // par2 looks for the targets beside the index: one placed earlier comes back to the joined files.
    const std::string indexPath = JoinedPath(*index);
    // The copy is made only when the index was placed earlier and is no longer in the joined
    // folder.
    if (!index->report.placedName.empty() && !FileExists(indexPath))
        LinkOrCopy(JoinPath(m_options.folder, index->report.placedName), indexPath);
    // par2's repair verifies first and repairs only what needs it: one pass over an
    // intact set, and no second one before a repair.
    CPar2Check::SOutcome outcome = CPar2Check::Repair(indexPath, extra);
    // Volumes are fetched only when par2 names a positive block shortfall. If VolumesFor finds too
    // few blocks, it returns nothing and the first outcome stands.
    if (outcome.result == CPar2Check::EResult::Unrepairable && outcome.blocksNeeded > 0)
    {
        std::vector<SEntry*> volumes = VolumesFor(outcome.blocksNeeded);
        if (!volumes.empty())
        {
            Log("fetching " + std::to_string(volumes.size()) + " PAR2 volumes for " +
                std::to_string(outcome.blocksNeeded) + " missing blocks.");
            Fetch(store, volumes);
            for (SEntry* volume : volumes)
            {
                Join(store, *volume);
                // Only volumes that joined completely are handed to par2.
                if (volume->complete)
                    extra.push_back(JoinedPath(*volume));
            }
            outcome = CPar2Check::Repair(indexPath, extra);
        }
    }
    const std::set<std::string>& damaged = outcome.damaged;
    // Intact with an empty damaged set means nothing needed repair; a nonempty set names the files
    // that were repaired.
    if (outcome.result == CPar2Check::EResult::Intact)
        m_par2 = damaged.empty() ? EPar2::Verified : EPar2::Repaired;
    else
        m_par2 = outcome.result == CPar2Check::EResult::Unrepairable ? EPar2::Unrepairable : EPar2::Failed;

    for (SEntry& entry : m_entries)
    {
        // PAR2 files, files placed earlier and files par2 did not list as targets keep their own
        // state.
        if (CPar2Check::IsPar2Name(entry.file->name) || !entry.report.placedName.empty() ||
            outcome.targets.count(entry.file->name) == 0)
            continue;
        if (m_par2 == EPar2::Verified || m_par2 == EPar2::Repaired)
        {
            // par2 vouches for the whole file: what the segments lacked is made good.
            ::unlink((JoinedPath(entry) + ".1").c_str());
            entry.complete = true;
            entry.report.problems.clear();
        }
        else if (damaged.count(entry.file->name) > 0)
        {
            // A damaged file that was not repaired is marked incomplete, so Place leaves it among
            // the work files.
            entry.complete = false;
            entry.report.problems.push_back("damaged; PAR2 could not repair it");
        }
    }
    if (m_par2 == EPar2::Verified)
        Log("verified with PAR2: all files are intact.");
    else if (m_par2 == EPar2::Repaired)
        Log("repaired with PAR2: " + std::to_string(damaged.size()) + " files.");
    else if (m_par2 == EPar2::Unrepairable)
        Log("could not be repaired: " + std::to_string(outcome.blocksNeeded) +
            " more recovery blocks are needed than the set has.");
    else
        Log("the PAR2 check failed: " + LastLine(outcome.output));
}

// Candidates are recovery volumes not yet complete. When their blocks together fall short, nothing
// is chosen.
std::vector<CNzbImport::SEntry*> CNzbImport::VolumesFor(uint64_t blocks)
{
    std::vector<SEntry*> volumes;
    for (SEntry& entry : m_entries)
    {
        if (CPar2Check::VolumeBlocks(entry.file->name) > 0 && !entry.complete)
            volumes.push_back(&entry);
    }
    // The smallest volumes first, until they hold enough: nothing more is fetched.
    std::sort(volumes.begin(), volumes.end(),
              [](SEntry* a, SEntry* b)
              { return CPar2Check::VolumeBlocks(a->file->name) < CPar2Check::VolumeBlocks(b->file->name); });
    uint64_t total = 0;
    for (SEntry* volume : volumes)
        total += CPar2Check::VolumeBlocks(volume->file->name);
    if (total < blocks)
        return {};
    std::vector<SEntry*> chosen;
    uint64_t held = 0;
    // Example: volumes of 1, 2, 4 and 8 blocks with 5 needed: held goes 1, 3, 7, and the loop
    // stops, so three volumes are chosen.
    for (SEntry* volume : volumes)
    {
        if (held >= blocks)
            break;
        chosen.push_back(volume);
        held += CPar2Check::VolumeBlocks(volume->file->name);
    }
    return chosen;
}

// Skips files already placed and files not complete.
void CNzbImport::Place(CNzbSegmentStore& store, SEntry& entry)
{
    if (!entry.report.placedName.empty() || !entry.complete)
        return;
    // The returned name is the one recorded, and it may differ from the file's own name. An empty
    // result means placing failed.
    const std::string placed = PlaceDecodedFile(JoinedPath(entry), m_options.folder, entry.file->name);
    if (placed.empty())
    {
        entry.report.problems.push_back("could not be placed in " + m_options.folder);
        return;
    }
    entry.report.placedName = placed;
    // Recording the placed name in the store lets a later import treat the file as done.
    store.MarkPlaced(*entry.file, placed);
}

// Example: "show.nzb" gives "show". A name of exactly ".nzb" is kept whole, and a mixed-case
// ending such as ".Nzb" is not removed.
std::string CNzbImport::SetName(const std::string& nzbPath)
{
    std::string name = FileNameOf(nzbPath);
    if (name.size() > 4 && (name.ends_with(".nzb") || name.ends_with(".NZB")))
        name.resize(name.size() - 4);
    return MakeSafeComponent(name, 200, "nzb");
}

std::vector<std::string> CNzbImport::Summary(const std::vector<SFileReport>& reports, bool& allGood) const
{
    std::vector<std::string> lines;
    // A stop makes the result not good, whatever the reports say.
    allGood = !m_stopped;
    for (const SFileReport& report : reports)
    {
        allGood = allGood && report.Good();
        if (report.Good())
        {
            lines.push_back("complete: " + report.placedName);
            continue;
        }
        std::string problems;
        for (const std::string& problem : report.problems)
            problems += (problems.empty() ? "" : "; ") + problem;
        // A report that is not good but lists no problem is shown as "not finished".
        lines.push_back("incomplete: " + report.name + ": " + (problems.empty() ? "not finished" : problems));
    }
    // EPar2::None adds no PAR2 line.
    const char* par2 = m_par2 == EPar2::Verified       ? "PAR2: verified"
                       : m_par2 == EPar2::Repaired     ? "PAR2: repaired"
                       : m_par2 == EPar2::Unrepairable ? "PAR2: could not be repaired"
                       : m_par2 == EPar2::Failed       ? "PAR2: the set could not be checked"
                                                       : nullptr;
    if (par2)
        lines.push_back(par2);
    // A set PAR2 could not vouch for is never good, whatever its files say.
    if (m_par2 == EPar2::Unrepairable || m_par2 == EPar2::Failed)
        allGood = false;
    if (m_stopped)
        lines.push_back("stopped; importing the file again resumes");
    lines.push_back("folder: " + m_options.folder);
    return lines;
}
