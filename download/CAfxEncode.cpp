#include "download/CAfxEncode.h"

#include "core/CCustomException.h"
#include "core/FileOps.h"
#include "download/CollisionName.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
// uudeview.h declares real prototypes only when asked to.
#define PROTOTYPES 1
#include <uudeview.h>
// The part records: whether the article itself gave a name.
#include <uuint.h>

namespace
{
// uulib's flag for entries that come from a MIME message/partial: such an entry is
// never plainly complete on its own.
constexpr int kFlagPartial = 2;

std::mutex& EngineMutex()
{
    static std::mutex engine;
    return engine;
}
thread_local bool t_holdsEngine = false;

bool CopyFile(const std::string& from, const std::string& to, int createFlags)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | createFlags, 0644);
    if (out < 0)
    {
        int saved = errno;
        ::close(in);
        errno = saved;
        return false;
    }
    std::vector<char> buffer(256 * 1024);
    bool ok = true;
    for (;;)
    {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; done < got;)
        {
            ssize_t put = ::write(out, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
            {
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    int saved = errno;
    ::close(in);
    if (::close(out) != 0)
        ok = false;
    if (!ok)
        ::unlink(to.c_str());
    else
        ::unlink(from.c_str());
    errno = saved;
    return ok;
}

// Article files are kept as the server sent them, where a line that starts with a
// dot carries a second one. uulib does not undo that, and a uuencoded line of 14
// bytes starts with "." (its length character), so such inputs are given to it
// un-stuffed. Returns the path uulib should read (the input itself when it holds
// no stuffed line) or an empty text when the copy cannot be written.
std::string UnstuffedInput(const std::string& path, std::vector<std::string>& copies)
{
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return path;
    std::string content;
    char buffer[65536];
    while (size_t got = std::fread(buffer, 1, sizeof buffer, in))
        content.append(buffer, got);
    std::fclose(in);
    std::string unstuffed;
    bool changed = false;
    unstuffed.reserve(content.size());
    for (size_t start = 0; start < content.size();)
    {
        size_t end = content.find('\n', start);
        end = end == std::string::npos ? content.size() : end + 1;
        bool stuffed = end - start >= 2 && content[start] == '.' && content[start + 1] == '.';
        unstuffed.append(content, start + (stuffed ? 1 : 0), end - start - (stuffed ? 1 : 0));
        changed = changed || stuffed;
        start = end;
    }
    if (!changed)
        return path;
    std::string copy = GetTempFolder() + "/tarnwick-uuin-XXXXXX";
    int fd = ::mkstemp(copy.data());
    if (fd < 0)
        return {};
    bool ok = ::write(fd, unstuffed.data(), unstuffed.size()) == static_cast<ssize_t>(unstuffed.size());
    ok = ::close(fd) == 0 && ok;
    if (!ok)
    {
        ::unlink(copy.c_str());
        return {};
    }
    copies.push_back(copy);
    return copy;
}

bool PathExists(const std::string& path)
{
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}
} // namespace

CAfxEncode::CAfxEncode()
{
    if (t_holdsEngine)
        RaiseError("The attachment decoder is already in use on this thread");
    m_engine = std::unique_lock<std::mutex>(EngineMutex());
    t_holdsEngine = true;
    int result = UUInitialize();
    if (result != UURET_OK)
    {
        UUCleanUp();
        t_holdsEngine = false;
        m_engine.unlock();
        RaiseError(std::string("Failed to initialise the attachment decoder: ") + UUstrerror(result));
    }
}

CAfxEncode::~CAfxEncode()
{
    // Frees the list and removes the temporary files still held by entries.
    UUCleanUp();
    t_holdsEngine = false;
    for (const std::string& copy : m_unstuffedCopies)
        ::unlink(copy.c_str());
}

uint32_t CAfxEncode::LoadInput(const std::string& path)
{
    m_listValid = false;
    m_lastMessage.clear();
    std::string name = UnstuffedInput(path, m_unstuffedCopies); // uulib takes a non-const pointer
    if (name.empty())
        return UURET_IOERR;
    return static_cast<uint32_t>(UULoadFile(name.data(), nullptr, 0));
}

void CAfxEncode::RebuildList()
{
    if (m_listValid)
        return;
    m_entries.clear();
    for (int i = 0; uulist* entry = UUGetFileListItem(i); ++i)
        m_entries.push_back(entry);
    m_listValid = true;
}

uint32_t CAfxEncode::GetFileCount()
{
    RebuildList();
    return static_cast<uint32_t>(m_entries.size());
}

std::string CAfxEncode::RawName(uint32_t index)
{
    // uulib invents "UNKNOWN.001" for an entry whose article named nothing; that is
    // an entry without a name here.
    const uulist* entry = m_entries[index];
    bool named = false;
    for (const uufile* part = entry->thisfile; part && !named; part = part->NEXT)
        named = part->data && part->data->filename && *part->data->filename;
    return named && entry->filename ? entry->filename : "";
}

uint32_t CAfxEncode::GetFileState(uint32_t index)
{
    RebuildList();
    if (index >= m_entries.size())
        return kInvalidIndex;
    uulist* entry = m_entries[index];
    uint32_t state = static_cast<uint16_t>(entry->state);
    // Or-ed, not added: a nameless entry that already carries "no data" must not
    // add up to the value of a complete one.
    if (RawName(index).empty())
        state |= kStateNoData;
    if (entry->flags & kFlagPartial)
        state |= kStateNotPlain;
    return state;
}

std::string CAfxEncode::GetFileName(uint32_t index)
{
    RebuildList();
    if (index >= m_entries.size())
        RaiseError("invalid property array index");
    std::string name = RawName(index);
    if (name.empty() || (m_entries[index]->state & kStateNoData))
        return "(No Data)";
    return MakeSafeComponent(name);
}

bool CAfxEncode::RelocateTemp(uulist* entry, uint32_t index)
{
    std::string wanted = JoinPath(GetTempFolder(), "tarnwick-uu-" + std::to_string(::getpid()) + "-" +
                                                       std::to_string(index) + ".tmp");
    if (wanted == entry->binfile)
        return true;
    if (std::rename(entry->binfile, wanted.c_str()) != 0 &&
        (errno != EXDEV || !CopyFile(entry->binfile, wanted, O_TRUNC)))
        return false;
    // uulib frees and removes the entry's file itself, so the name must be its kind of string.
    char* copy = ::strdup(wanted.c_str());
    if (!copy)
        return false;
    std::free(entry->binfile);
    entry->binfile = copy;
    return true;
}

bool CAfxEncode::MoveToTarget(const std::string& from, const std::string& target)
{
    // Never replaces: a file that appeared since the check stays as it is.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EXDEV && errno != EINVAL && errno != ENOSYS)
        return false;
    return CopyFile(from, target, O_EXCL);
}

uint32_t CAfxEncode::DFileTo(uint32_t index, const std::string& target)
{
    RebuildList();
    if (index >= m_entries.size())
        return kInvalidIndex;
    uulist* entry = m_entries[index];
    if (RawName(index).empty() || (entry->state & kStateNoData))
        return UURET_NODATA;

    m_lastMessage.clear();
    uint32_t result = static_cast<uint32_t>(UUDecodeToTemp(entry));
    if (!entry->binfile)
        return result;
    RelocateTemp(entry, index);
    if (PathExists(target))
    {
        if (!m_overwrite)
        {
            m_lastMessage = "Output file exists";
            return UURET_EXISTS;
        }
        if (::unlink(target.c_str()) != 0)
        {
            m_lastMessage = "Could not delete existing output file";
            return UURET_IOERR;
        }
    }
    if (!MoveToTarget(entry->binfile, target))
    {
        if (errno == EEXIST)
        {
            m_lastMessage = "Output file exists";
            return UURET_EXISTS;
        }
        const char* text = errno ? std::strerror(errno) : nullptr;
        m_lastMessage = text && *text ? text : "Unknown Error";
        return UURET_IOERR;
    }
    std::free(entry->binfile);
    entry->binfile = nullptr;
    entry->state = static_cast<short>((entry->state & ~kStateTempFile) | kStateDecoded);
    return result;
}

std::string CAfxEncode::DecodeSingleBlock(const std::string& blockFile, const std::string& folder)
{
    if (LoadInput(blockFile) != 0)
        return {};
    if (GetFileCount() == 0 || GetFileState(0) != kStateOk)
        return {};
    std::string name = GetFileName(0);
    uint32_t result = DFileTo(0, JoinPath(folder, name));
    if (result == 0)
        return name;
    if (result != UURET_EXISTS)
        return {};
    std::string stamped = TimeStampedName(name);
    return DFileTo(0, JoinPath(folder, stamped)) == 0 ? stamped : std::string();
}
