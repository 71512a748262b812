/*
 * Compacts each database file under the data root, then empties the folders of newsgroups that are
 * no longer subscribed, reporting both passes through the progress interface. RunCompaction first
 * takes the data root's lock and, when another operation holds it, touches nothing and returns 0.
 * Otherwise it lists the catalogue and every *.mdb file in the folders below the root, hands each
 * one to CompactFile, and ends with CleanObsoleteFolders. CompactFile works on a renamed copy in
 * four steps: checkpoint, rename to an underscore-prefixed name, compact back into the original
 * name, and delete the copy.
 */
#include "db/CCompactRunner.h"

#include "core/CComError.h"
#include "core/CDataRootLock.h"
#include "core/CDirectoryInfo.h"
#include "core/CFunctionHandler.h"
#include "core/FileOps.h"
#include "db/CAfxDataAccessNNTP.h"
#include "db/CCompactAccessDB.h"
#include "db/CNewsSchema.h"
#include "db/ICompactProgress.h"

#include <cstdio>
#include <unistd.h>

namespace
{
// Deletes the file together with its write-ahead log and shared-memory index; unlink's result is
// ignored, so missing files are fine.
void RemoveWithSidecars(const std::string& path)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        ::unlink((path + suffix).c_str());
}

// Folders directly under data root/host; none when the host cannot be a folder
// name, so a strange host row never reaches outside its own folder.
std::vector<std::string> HostFolders(const std::string& dataRoot, const std::string& host)
{
    std::vector<std::string> names;
    // An empty list here means neither the counting pass nor the cleaning pass visits that host.
    if (!IsSafeComponent(host))
        return names;
    CDirectoryInfo folder(JoinPath(dataRoot, host));
    // Lists only folders directly under the host, not recursively, and takes the last component of
    // each; the caller joins it back under root/host.
    for (const auto& child : folder.ListFolders("*", false))
        names.push_back(child->Name());
    return names;
}
} // namespace

CCompactRunner::CCompactRunner(std::string dataRoot) : m_dataRoot(std::move(dataRoot)) {}

bool CCompactRunner::CompactFile(const std::string& name, const std::string& folder, CCompactAccessDB& engine,
                                 std::string& errorText)
{
    const std::string file = JoinPath(folder, name);
    const std::string temporary = JoinPath(folder, "_" + name);
    const std::string lockedText = "Failed to rename. Maybe the file is locked. " + file;
    // Clears a temporary and its sidecars left by an earlier run, so no stale log or index sits
    // beside the name the file is about to take.
    RemoveWithSidecars(temporary);
    // A file that another process holds open is skipped like a locked one: a
    // rename would go unnoticed by that process, and its later writes would land
    // in the renamed copy and be deleted with it.
    if (CCompactAccessDB::IsOpenElsewhere(file))
    {
        errorText = lockedText;
        return false;
    }
    // The renamed file must hold every committed change by itself.
    engine.Checkpoint(file);
    // From here until Compact succeeds, the data lives only under the temporary name.
    if (std::rename(file.c_str(), temporary.c_str()) != 0)
    {
        errorText = lockedText;
        return false;
    }
    try
    {
        // The rename has just freed the original name, which satisfies Compact's rule that the
        // destination must not exist.
        engine.Compact(temporary, file);
    }
    catch (const CComError& error)
    {
        errorText = FormatComError(error);
        // A partial destination and its sidecars are removed before the temporary is renamed back,
        // so the file keeps its previous content under its own name.
        RemoveWithSidecars(file);
        std::rename(temporary.c_str(), file.c_str());
        return false;
    }
    // The checkpoint already folded the log into the file, so the temporary's log goes first. Only
    // a failure to remove the database itself is reported; the shared-memory index is removed
    // afterwards without a check.
    RemoveWithSidecars(temporary + "-wal");
    if (::unlink(temporary.c_str()) != 0)
    {
        errorText = "Failed to remove " + temporary;
        return false;
    }
    ::unlink((temporary + "-shm").c_str());
    return true;
}

std::vector<std::string> CCompactRunner::ListDatabaseFiles()
{
    std::vector<std::string> files{CNewsSchema::CataloguePath(m_dataRoot)};
    CDirectoryInfo root(m_dataRoot);
    for (const auto& folder : root.ListFolders("*", true))
        for (const CFileInfo& file : folder->ListFiles("*.mdb"))
            files.push_back(file.path);
    return files;
}

std::string CCompactRunner::Shown(const std::string& path) const
{
    std::string shown = path;
    // Replaces every occurrence of the root with ".", so with root /data the path /data/news/x.mdb
    // shows as ./news/x.mdb. An empty root is checked first and leaves the path unchanged.
    for (size_t at = shown.find(m_dataRoot); !m_dataRoot.empty() && at != std::string::npos;
         at = shown.find(m_dataRoot, at + 1))
        shown.replace(at, m_dataRoot.size(), ".");
    return shown;
}

int CCompactRunner::RunCompaction(ICompactProgress& progress)
{
    // When TryTake fails, holder receives the lock's current owner, and that feeds the refusal
    // text.
    CDataRootLock::CHolder holder;
    const std::unique_ptr<CDataRootLock> rootLock =
        CDataRootLock::TryTake(m_dataRoot, CDataRootLock::Name, CDataRootLock::Compaction, holder);
    if (!rootLock)
    {
        m_refusal = "Compaction did not run. " + CDataRootLock::InUseText(holder);
        progress.SetStatus(m_refusal);
        progress.EnableOk(true);
        return 0;
    }
    m_refusal.clear();
    int fileCount = 0;
    // The lambda captures fileCount by reference, so the count set inside is the one RunCompaction
    // returns.
    CFunctionHandler("CCompactDatabaseDlg::RunCompaction")
        .Run(
            [&]
            {
                progress.SetStatus("Searching for data files... Please wait.");
                // OK stays disabled while files are renamed and rebuilt.
                progress.EnableOk(false);
                CCompactAccessDB engine;
                const std::vector<std::string> files = ListDatabaseFiles();
                fileCount = static_cast<int>(files.size());
                progress.SetRange(fileCount);
                for (size_t i = 0; i < files.size(); ++i)
                {
                    progress.SetStatus("Compacting " + Shown(files[i]) + "...");
                    std::string errorText;
                    CompactFile(FileNameOf(files[i]), FolderOf(files[i]), engine, errorText);
                    // The position counts files handled, from 1 up to fileCount.
                    progress.SetPosition(static_cast<int>(i) + 1);
                }
                // Cleaning runs after every file, still under the data root lock, and gives the
                // bar a range of its own.
                CleanObsoleteFolders(progress);
                char done[128];
                std::snprintf(done, sizeof done,
                              "%i file(s) successfully processed. Click on OK to continue.", fileCount);
                progress.SetStatus(done);
            });
    progress.EnableOk(true);
    return fileCount;
}

void CCompactRunner::CleanObsoleteFolders(ICompactProgress& progress)
{
    progress.SetStatus("Cleaning up obsolete directories...");
    CAfxDataAccessNNTP catalogue;
    catalogue.SetDataRoot(m_dataRoot);
    const std::vector<std::string> hosts = catalogue.ListAllHosts();
    progress.SetPosition(0);
    int total = 0;
    for (const std::string& host : hosts)
        total += static_cast<int>(HostFolders(m_dataRoot, host).size());
    // The bar's range is the number of newsgroup folders across all hosts, counted in a first
    // pass.
    progress.SetRange(total);
    int position = 0;
    for (const std::string& host : hosts)
    {
        for (const std::string& newsgroup : HostFolders(m_dataRoot, host))
        {
            // A failing lookup raises and ends the pass: it must never read as
            // "not subscribed" and remove a newsgroup's data.
            if (!catalogue.IsSubscribedStrict(newsgroup, host))
            {
                CDirectoryInfo folder(JoinPath({m_dataRoot, host, newsgroup}));
                // The unsubscribed newsgroup's folder under root/host is emptied recursively.
                folder.SetRecursive(true);
                folder.DeleteContents(folder.Path(), true, false);
            }
            progress.SetPosition(++position);
        }
    }
}
