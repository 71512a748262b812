#include "core/CDataRootLock.h"

#include "core/FileOps.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

const char* const CDataRootLock::Name = "autoscan";
const char* const CDataRootLock::Autoscan = "autoscan";
const char* const CDataRootLock::Compaction = "compaction";

namespace
{
// The file holds "<pid> <operation>\n"; an older holder wrote the pid alone.
CDataRootLock::CHolder ReadHolder(int fd)
{
    char buffer[64] = {};
    const ssize_t length = ::pread(fd, buffer, sizeof buffer - 1, 0);
    std::string text(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    CDataRootLock::CHolder holder;
    const size_t space = text.find(' ');
    holder.pid = text.substr(0, space);
    if (holder.pid.empty() || holder.pid.find_first_not_of("0123456789") != std::string::npos)
        holder.pid.clear();
    if (space != std::string::npos)
        holder.operation = text.substr(space + 1);
    if (holder.operation.find_first_not_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos)
        holder.operation.clear();
    return holder;
}
} // namespace

std::unique_ptr<CDataRootLock> CDataRootLock::TryTake(const std::string& dataRoot, const std::string& name,
                                                      const std::string& operation, CHolder& holder)
{
    holder = CHolder();
    const std::string path = JoinPath(dataRoot, name + ".lock");
    CFileDescriptor file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    // A data root where no lock file can be made cannot be written by a run either;
    // that run then fails on its own error, not on a claim about another run.
    if (!file.IsOpen())
        return std::unique_ptr<CDataRootLock>(new CDataRootLock(std::move(file)));
    // flock belongs to this open file: a second taker in the same process is
    // refused as well as one in another process.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0)
    {
        holder = ReadHolder(file.Get());
        return nullptr;
    }
    const std::string content = std::to_string(::getpid()) + " " + operation + "\n";
    if (::ftruncate(file.Get(), 0) == 0)
        WriteAll(file.Get(), content);
    return std::unique_ptr<CDataRootLock>(new CDataRootLock(std::move(file)));
}

std::unique_ptr<CDataRootLock> CDataRootLock::TryTake(const std::string& dataRoot, const std::string& name,
                                                      std::string& holder)
{
    CHolder who;
    auto lock = TryTake(dataRoot, name, Autoscan, who);
    holder = who.pid;
    return lock;
}

std::string CDataRootLock::InUseText(const CHolder& holder)
{
    const std::string process = holder.pid.empty() ? std::string() : " (process " + holder.pid + ")";
    const std::string what = holder.operation == Compaction
                                 ? "A database compaction is running on this data folder"
                                 : "Another autoscan is already running on this data folder";
    return what + process + ". Try again when it has ended.";
}
