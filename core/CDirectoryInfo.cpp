/*
 * Lists and deletes the contents of one folder through the POSIX directory calls. Every walk goes
 * through ForEachEntry, which classifies entries with lstat so that a link to a folder counts as a
 * file, and Matches, which applies a shell-style pattern. ListFolders and ListFiles fill the
 * object's own lists and return references to them. DeleteContents works on whatever path it is
 * given and uses the recursive flag set beforehand with SetRecursive.
 */
#include "core/CDirectoryInfo.h"

#include "core/FileOps.h"
#include "core/Trace.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
struct CEntry
{
    std::string name;
    bool isFolder; // a real folder, not a link to one
    uint32_t size;
};

// Entries of a folder other than "." and "..", in the order the file system gives them.
template <class F> void ForEachEntry(const std::string& folder, F&& visit)
{
    // A folder that cannot be opened yields no entries and no error, so callers see an empty
    // listing.
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    while (dirent* item = ::readdir(dir))
    {
        std::string name = item->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info
        {
        };
        // Entries that vanish or cannot be examined between readdir and lstat are skipped.
        if (::lstat((folder + "/" + name).c_str(), &info) != 0)
            continue;
        visit(CEntry{name, S_ISDIR(info.st_mode), static_cast<uint32_t>(info.st_size)});
    }
    ::closedir(dir);
}

// FNM_PERIOD lets a leading dot match only an explicit dot, so "*" skips ".profile"; "*.*"
// short-circuits and includes it.
bool Matches(const std::string& pattern, const std::string& name)
{
    // "*.*" is the system's "everything", also for names without a dot.
    return pattern == "*.*" || ::fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0;
}
} // namespace

CDirectoryInfo::CDirectoryInfo(std::string path) : m_path(std::move(path)), m_name(FileNameOf(m_path)) {}

const std::vector<std::shared_ptr<CDirectoryInfo>>&
CDirectoryInfo::ListFolders(const std::string& pattern, bool recursive, const std::string& startFolder)
{
    std::string start = startFolder;
    if (start.empty())
    {
        m_folders.clear();
        start = m_path;
    }
    // Matches are collected first and descended into only after ForEachEntry has closed the
    // directory, so only one directory stream is open at a time.
    std::vector<std::string> found;
    ForEachEntry(start,
                 [&](const CEntry& entry)
                 {
                     if (entry.isFolder && Matches(pattern, entry.name))
                         found.push_back(start + "/" + entry.name);
                 });
    for (const std::string& folder : found)
    {
        // Each new object starts with empty lists of its own; all results gather in this object's
        // flat list, each folder followed by its subfolders.
        m_folders.push_back(std::make_shared<CDirectoryInfo>(folder));
        // Only matching folders are descended into, so with "a*" the folder "b/a1" is never
        // reached. The nonempty startFolder keeps the recursive call from clearing the list.
        if (recursive)
            ListFolders(pattern, true, folder);
    }
    return m_folders;
}

const std::vector<CFileInfo>& CDirectoryInfo::ListFiles(const std::string& pattern)
{
    // Each call replaces the previous file list rather than appending to it.
    m_files.clear();
    ForEachEntry(
        m_path,
        [&](const CEntry& entry)
        {
            if (!entry.isFolder && Matches(pattern, entry.name))
                m_files.push_back(CFileInfo{m_path + "/" + entry.name, m_path, entry.size, entry.name});
        });
    return m_files;
}

void CDirectoryInfo::DeleteContents(const std::string& path, bool removeFolder, bool report)
{
    std::vector<std::string> folders;
    ForEachEntry(path,
                 [&](const CEntry& entry)
                 {
                     const std::string full = path + "/" + entry.name;
                     if (entry.isFolder)
                         folders.push_back(full);
                     else
                         ::unlink(full.c_str()); // a link goes, its target stays
                 });
    // Without the recursive flag, subfolders and their contents stay in place, so the rmdir below
    // fails for a folder that still has subfolders.
    if (m_recursive)
        for (const std::string& folder : folders)
            DeleteContents(folder, true, report);
    // A file whose unlink failed also makes rmdir fail. Only the rmdir failure is reported, and
    // only when report is set.
    if (removeFolder && ::rmdir(path.c_str()) != 0 && report)
        Trace("failed to remove directory " + path);
}
