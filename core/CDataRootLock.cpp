#include "core/CDataRootLock.h"

#include "core/FileOps.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
std::string ReadHolder(int fd)
{
    char buffer[32] = {};
    const ssize_t length = ::pread(fd, buffer, sizeof buffer - 1, 0);
    std::string text(buffer, length > 0 ? static_cast<size_t>(length) : 0);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text.find_first_not_of("0123456789") == std::string::npos ? text : std::string();
}
} // namespace

std::unique_ptr<CDataRootLock> CDataRootLock::TryTake(const std::string& dataRoot, const std::string& name,
                                                      std::string& holder)
{
    holder.clear();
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
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(file.Get(), 0) == 0)
        WriteAll(file.Get(), pid);
    return std::unique_ptr<CDataRootLock>(new CDataRootLock(std::move(file)));
}
