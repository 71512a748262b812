/*
 * Deletes folders and files after resolving each target's parent with realpath, and refuses
 * targets that are empty, the root, a home folder or a folder above one. Removal opens the parent
 * folder and works relative to its descriptor without following symbolic links: a link in place of
 * the target is unlinked itself, and the walk enters only folders opened with O_NOFOLLOW. Failed
 * removals are ignored and leave the entry in place.
 */
#include "CTreeRemover.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
class CFd
{
public:
    explicit CFd(int fd) : m_fd(fd) {}
    ~CFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CFd(const CFd&) = delete;
    CFd& operator=(const CFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Folder and last component of an absolute, normalised path without a trailing slash.
std::pair<std::string, std::string> SplitLast(const std::string& path)
{
    size_t slash = path.rfind('/');
    // Example: "/a/b" gives "/a" and "b"; "/a" gives "/" and "a".
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string Normalise(const std::string& path)
{
    // A relative path gives "", which Resolve and IsRefused treat as refusal.
    if (path.empty() || path.front() != '/')
        return {};
    std::string normal = fs::path(path).lexically_normal().string();
    // lexically_normal keeps a trailing slash ("/a/b/" stays "/a/b/"), so it is stripped here,
    // leaving "/" as is.
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

std::string RealPathOf(const std::string& path)
{
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

bool IsAtOrAbove(const std::string& folder, const std::string& home)
{
    if (folder.empty() || home.empty())
        return false;
    // The root counts as above every home.
    if (folder == "/" || folder == home)
        return true;
    // Example with home "/home/u": "/home" is above it, while "/ho" is not because the next
    // character is not a slash.
    return home.size() > folder.size() && home.compare(0, folder.size(), folder) == 0 &&
           home[folder.size()] == '/';
}

// Walks a folder already opened without following links; the descriptor is
// consumed. Subfolders are opened relative to their parent with O_NOFOLLOW, so a
// link swapped in during the walk is never entered.
void RemoveContents(int folderFd)
{
    DIR* dir = ::fdopendir(folderFd);
    if (!dir)
    {
        ::close(folderFd);
        return;
    }
    std::vector<std::string> files, folders;
    while (dirent* entry = ::readdir(dir))
    {
        std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info;
        bool isFolder =
            ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        (isFolder ? folders : files).push_back(std::move(name));
    }
    // Flag 0 makes unlinkat remove a link entry itself, never its target; entries that are folders
    // are handled below.
    for (const std::string& name : files)
        ::unlinkat(folderFd, name.c_str(), 0);
    for (const std::string& name : folders)
    {
        // The child descriptor is consumed by the recursive call; the folder is removed after its
        // contents, and the rmdir fails, leaving it, if anything stayed inside.
        int childFd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd >= 0)
            RemoveContents(childFd);
        ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
    }
    ::closedir(dir);
}

// Opens the folder holding path and yields its last component; -1 when absent.
int OpenParent(const std::string& path, std::string& name)
{
    std::string resolved = CTreeRemover::Resolve(path);
    if (resolved.empty())
        return -1;
    auto [parent, last] = SplitLast(resolved);
    name = last;
    // The parent is opened by its resolved path; only the last component is then examined without
    // following links.
    return ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}
} // namespace

std::string CTreeRemover::Resolve(const std::string& folder)
{
    std::string normal = Normalise(folder);
    if (normal.empty() || normal == "/")
        return {};
    auto [parent, last] = SplitLast(normal);
    std::string realParent = RealPathOf(parent);
    // A parent that cannot be resolved, for instance one that does not exist, leaves the
    // normalised path as it is.
    if (realParent.empty())
        return normal;
    // Example: "/tmp/l/x" where "/tmp/l" links to "/srv" gives "/srv/x"; the last component stays
    // unresolved, so a link there is dealt with, not its target.
    return realParent == "/" ? "/" + last : realParent + "/" + last;
}

bool CTreeRemover::IsRefused(const std::string& folder, const std::vector<std::string>& homes)
{
    std::string normal = Normalise(folder);
    std::string resolved = Resolve(folder);
    if (normal.empty() || resolved.empty())
        return true;
    for (const std::string& home : homes)
    {
        // The written and the real form of each home are compared with both forms of the target,
        // so a link on either side cannot hide that the target covers a home.
        std::string homeForms[] = {Normalise(home), RealPathOf(home)};
        for (const std::string& form : homeForms)
            if (IsAtOrAbove(normal, form) || IsAtOrAbove(resolved, form))
                return true;
    }
    return false;
}

void CTreeRemover::RemoveTree(const std::string& folder)
{
    std::string name;
    CFd parent(OpenParent(folder, name));
    if (parent.Get() < 0)
        return;
    struct stat info;
    if (::fstatat(parent.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    // A link in place of the folder is removed, never followed.
    if (S_ISLNK(info.st_mode))
    {
        ::unlinkat(parent.Get(), name.c_str(), 0);
        return;
    }
    // Regular files and other kinds are not removed by RemoveTree.
    if (!S_ISDIR(info.st_mode))
        return;
    int folderFd = ::openat(parent.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd >= 0)
        RemoveContents(folderFd);
    ::unlinkat(parent.Get(), name.c_str(), AT_REMOVEDIR);
}

void CTreeRemover::RemoveFile(const std::string& path)
{
    std::string name;
    CFd parent(OpenParent(path, name));
    // Flag 0 removes any entry except a folder, for which unlinkat fails and nothing changes.
    if (parent.Get() >= 0)
        ::unlinkat(parent.Get(), name.c_str(), 0);
}
