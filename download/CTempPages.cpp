/*
 * Deletes the "TWTemp*.html" pages of one folder whose age in seconds passes IsOld, and counts how
 * many went. A folder that cannot be opened counts as none removed.
 */
#include "download/CTempPages.h"

#include <dirent.h>
#include <fnmatch.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

bool CTempPages::IsOld(long long ageSeconds)
{
    long long minutes = ageSeconds / 60;
    long long hours = ageSeconds / 3600;
    // 3,900 seconds gives 65 minutes and 1 hour, so 65 - 60 = 5 is not above 5. A time in the
    // future gives a negative age, which never passes.
    return minutes - 60 * hours > 5;
}

int CTempPages::RemoveOld(const std::string& folder, std::time_t now)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir.get()))
    {
        if (::fnmatch("TWTemp*.html", entry->d_name, 0) != 0)
            continue;
        std::string path = folder + "/" + entry->d_name;
        struct stat info
        {
        };
        // Only plain files of ours; a link or folder of that name is left alone.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (IsOld(static_cast<long long>(now - info.st_mtime)) && ::unlink(path.c_str()) == 0)
            ++removed;
    }
    return removed;
}
