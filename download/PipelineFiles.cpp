/*
 * Carries out the article pipeline's file steps with POSIX calls: reading files and headers,
 * writing and replacing work files, making private folders and placing decoded output. Placement
 * runs from DecodeYEncInto through PlaceDecodedFile to MoveExclusive, which tries a hard link and
 * falls back to CopyExclusive, so an existing target is never overwritten. ReplaceFileContent
 * writes a ".~" staging file through WriteWorkFile and renames it over the target, and
 * ReduceToHeader uses it when it cannot cut a file in place. Failures the callers must see raise
 * through RaiseError, while the move and copy helpers report by return value.
 */
#include "download/PipelineFiles.h"

#include "core/CCustomException.h"
#include "core/CFileDescriptor.h"
#include "core/FileOps.h"
#include "download/CUnixYDecode.h"
#include "download/CollisionName.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// Creates target exclusively and copies source into it.
bool CopyExclusive(const std::string& source, const std::string& target)
{
    const CFileDescriptor in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.IsOpen())
        return false;
    // O_EXCL makes the open fail when target already exists, so the copy never replaces a file.
    CFileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!out.IsOpen())
        return false;
    // One 1 MiB buffer per thread, reused across calls, so concurrent copies never share it.
    static thread_local std::string buffer(1 << 20, '\0');
    bool ok = true;
    for (;;)
    {
        const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
        // An interrupted read is retried; any other negative result or end of file ends the loop,
        // and only end of file counts as success.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        if (!WriteAll(out.Get(), std::string_view(buffer.data(), static_cast<size_t>(got))))
        {
            ok = false;
            break;
        }
    }
    // The close result joins ok so a failing close also fails the copy; on any failure the partial
    // target is removed.
    ok = out.Close() && ok;
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}

// Moves source to target unless target exists: EEXIST, 0, or another errno.
} // namespace

int MoveExclusive(const std::string& source, const std::string& target)
{
    // link fails with EEXIST when target exists, so the check and the move are one step; on
    // success only the source name is dropped.
    if (::link(source.c_str(), target.c_str()) == 0)
    {
        ::unlink(source.c_str());
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    // Other link failures, such as a different file system, fall back to an exclusive copy; its
    // failure counts as EEXIST only when errno still says so, else EIO.
    if (!CopyExclusive(source, target))
        return errno == EEXIST ? EEXIST : EIO;
    ::unlink(source.c_str());
    return 0;
}

std::string ReadWholeFile(const std::string& path)
{
    const CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const int fd = file.Get();
    struct stat info
    {
    };
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        RaiseError("Failed to open file " + path);
    std::string text;
    // The buffer starts at the stat size and grows by 64 KiB whenever full, so a file that grows
    // while read is read to its end; the last resize drops the unused tail.
    text.resize(static_cast<size_t>(info.st_size));
    size_t have = 0;
    for (;;)
    {
        if (have == text.size())
            text.resize(text.size() + 65536);
        const ssize_t got = ::read(fd, text.data() + have, text.size() - have);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            RaiseError("Failed to open file " + path);
        if (got == 0)
            break;
        have += static_cast<size_t>(got);
    }
    text.resize(have);
    return text;
}

namespace
{
// The length of the text before the first empty line, line break included; 0 when
// the text has none.
size_t HeaderLength(std::string_view text)
{
    // Returns the offset just past a line break whose next line is empty, by LF or CRLF. Example:
    // "A: 1\r\n\r\nbody" has its first break at 5 and CRLF at 6, so the length is 6 and the header
    // is "A: 1\r\n".
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    {
        const size_t next = at + 1;
        if (next < text.size() && text[next] == '\n')
            return next;
        if (next + 1 < text.size() && text[next] == '\r' && text[next + 1] == '\n')
            return next;
    }
    return 0;
}

// The header of the open file, read from its start as ReadHeaderOf describes.
std::string ReadHeaderFrom(int fd)
{
    // After 256 KiB without an empty line the search stops and the header is empty.
    constexpr size_t kLimit = 256 * 1024;
    constexpr size_t kStep = 16 * 1024;
    // A header is a few kilobytes: read a piece at a time until the empty line shows.
    std::string text;
    size_t have = 0;
    while (have < kLimit)
    {
        text.resize(std::min(kLimit, have + kStep));
        const ssize_t got = ::pread(fd, text.data() + have, text.size() - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        have += static_cast<size_t>(got);
        // An empty line found in the part read is the first of the whole file too.
        if (HeaderLength(std::string_view(text.data(), have)) > 0)
            break;
    }
    text.resize(have);
    return text.substr(0, HeaderLength(text));
}
} // namespace

std::string ReadHeaderOf(const std::string& path)
{
    const CFileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    return file.IsOpen() ? ReadHeaderFrom(file.Get()) : std::string();
}

void ReduceToHeader(const std::string& path, const std::string& header)
{
    static constexpr std::string_view kEnd = "\r\n.\r\n";
    CFileDescriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    struct stat info
    {
    };
    // st_nlink == 1 keeps an in-place cut from changing what other hard links show; such a file
    // gets a new inode through ReplaceFileContent instead.
    const bool inPlace =
        file.IsOpen() && ::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == 1;
    const std::string own = file.IsOpen() ? ReadHeaderFrom(file.Get()) : std::string();
    // A file of one name (no link, no second name) with a header of its own keeps
    // its start: the end line goes after the header and the rest is cut off, with
    // no second file written and renamed.
    if (!inPlace || own.empty())
    {
        file.Close();
        // The file's own header is kept when present; only a file without one takes header.
        ReplaceFileContent(path, (own.empty() ? header : own) + std::string(kEnd));
        return;
    }
    // Example: a 300-byte header gets the 5-byte end line at offsets 300 to 304, and the file is
    // cut to 305 bytes.
    const off_t at = static_cast<off_t>(own.size());
    const bool written =
        ::pwrite(file.Get(), kEnd.data(), kEnd.size(), at) == static_cast<ssize_t>(kEnd.size()) &&
        ::ftruncate(file.Get(), at + static_cast<off_t>(kEnd.size())) == 0;
    if (!file.Close() || !written)
        RaiseError("failed to create a file " + FolderOf(path) + "/" + FileNameOf(path));
}

void WriteWorkFile(const std::string& folder, const std::string& name, std::string_view text)
{
    const std::string path = JoinPath(folder, name);
    constexpr int kCreate = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    // The old file is mostly gone already: it is deleted only when it is there.
    CFileDescriptor file(::open(path.c_str(), kCreate, 0600));
    if (!file.IsOpen() && errno == EEXIST && ::unlink(path.c_str()) == 0)
        file = CFileDescriptor(::open(path.c_str(), kCreate, 0600));
    const bool written = file.IsOpen() && WriteAll(file.Get(), text);
    if (!file.Close() || !written)
        RaiseError("failed to create a file " + folder + "/" + name);
}

void AppendWorkFile(const std::string& folder, const std::string& name, std::string_view text)
{
    const std::string path = JoinPath(folder, name);
    CFileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
    const bool written = file.IsOpen() && WriteAll(file.Get(), text);
    if (!file.Close() || !written)
        RaiseError("failed to create a file " + folder + "/" + name);
}

void ReplaceFileContent(const std::string& path, std::string_view text)
{
    const std::string folder = FolderOf(path);
    const std::string name = FileNameOf(path);
    // The staging file sits in the same folder, so rename replaces path in one step on one file
    // system.
    const std::string staging = ".~" + name;
    WriteWorkFile(folder, staging, text);
    if (::rename(JoinPath(folder, staging).c_str(), path.c_str()) != 0)
    {
        ::unlink(JoinPath(folder, staging).c_str());
        RaiseError("failed to create a file " + folder + "/" + name);
    }
}

void EnsurePrivateFolder(const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0700) == 0)
        return;
    struct stat info
    {
    };
    // An existing folder is accepted only when lstat shows a real directory, not a link, owned by
    // the effective user.
    if (errno != EEXIST || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid())
        RaiseError("failed to create a file " + FolderOf(folder) + "/" + FileNameOf(folder));
}

std::string PipelineWorkFolder()
{
    // The pid and the suffix mkdtemp fills in keep the folders of different processes and repeated
    // calls apart.
    std::string pattern =
        JoinPath(GetTempFolder(), "Tarnwick-work-" + std::to_string(::getpid()) + "-XXXXXX");
    // mkdtemp creates a new folder, private to the user, under a name nobody else holds.
    if (::mkdtemp(pattern.data()) == nullptr)
        RaiseError("failed to create a work folder in " + GetTempFolder());
    return pattern;
}

void ClearFolder(const std::string& folder, bool removeFolder)
{
    std::error_code ec;
    // A failed listing ends the loop and a failed removal skips that entry; neither raises.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
    if (removeFolder)
        fs::remove(folder, ec);
}

bool LinkOrCopy(const std::string& source, const std::string& target)
{
    ::unlink(target.c_str());
    return ::link(source.c_str(), target.c_str()) == 0 || CopyExclusive(source, target);
}

std::string PlaceDecodedFile(const std::string& source, const std::string& folder, const std::string& name)
{
    const std::string safe = MakeSafeComponent(name);
    int result = MoveExclusive(source, JoinPath(folder, safe));
    if (result == 0)
        return safe;
    // Only a name clash tries the stamped name, once; any other failure, or a second clash,
    // deletes the source and returns empty.
    if (result == EEXIST)
    {
        const std::string stamped = MakeSafeComponent(TimeStampedName(safe));
        if (MoveExclusive(source, JoinPath(folder, stamped)) == 0)
            return stamped;
    }
    ::unlink(source.c_str());
    return {};
}

std::string DecodeYEncInto(const std::string& inputSpec, const std::string& stagingFolder,
                           const std::string& detachFolder, std::string& report)
{
    // The staging folder is checked as private and emptied before and after decoding, so the
    // decoder sees no leftovers and none stay behind.
    EnsurePrivateFolder(stagingFolder);
    ClearFolder(stagingFolder, false);
    std::string outputName;
    CUnixYDecode decoder(CUnixYDecode::EExisting::No);
    std::string placed;
    // An output name that is not a safe component is never placed; the second ClearFolder removes
    // it.
    if (decoder.Decode(report, stagingFolder, inputSpec, outputName) && IsSafeComponent(outputName))
    {
        placed = PlaceDecodedFile(JoinPath(stagingFolder, outputName), detachFolder, outputName);
        if (placed.empty())
            report += outputName + ": could not be placed in " + detachFolder + "\r\n";
    }
    ClearFolder(stagingFolder, false);
    return placed;
}
