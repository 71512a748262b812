/*
 * Keeps the decoded segments of NZB files on disk under one folder per file, so that a repeated
 * import fetches only the parts that are still missing. Put writes a yEnc part into the file's
 * shared data file when FitsData finds its range free and consistent, and otherwise into its own
 * N.seg file; in both cases the N.info description is written last. Info and Read rely on that
 * description to find the bytes. An SLayout per file name, rebuilt by LayoutOf from the
 * descriptions on first use, tracks which byte ranges of the data file are taken and by which
 * segment. MarkPlaced records the final name, then clears the folder and drops the cached layout.
 */
#include "download/CNzbSegmentStore.h"

#include "core/CCustomException.h"
#include "core/CFileDescriptor.h"
#include "core/FileOps.h"
#include "download/PipelineFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <sstream>
#include <string_view>
#include <unistd.h>

namespace
{
const char* const DataFileName = "data";
const char* const YEncInData = "yenc-data";

bool Exists(const std::string& path)
{
    return FileExists(path);
}

// Loops because pwrite may write fewer bytes than asked. EINTR retries, while an error or a
// zero-byte write reports failure instead of spinning. pwrite leaves the descriptor offset
// untouched, so each call names its own position.
bool WriteAllAt(int fd, std::string_view data, uint64_t offset)
{
    while (!data.empty())
    {
        const ssize_t wrote = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(wrote));
        offset += static_cast<uint64_t>(wrote);
    }
    return true;
}

// Fills the whole presized string from offset. A zero return means end of file before data.size()
// bytes arrived, and it counts as failure so that a truncated data file is not taken for a short
// segment.
bool ReadAllAt(int fd, std::string& data, uint64_t offset)
{
    for (size_t have = 0; have < data.size();)
    {
        const ssize_t got =
            ::pread(fd, data.data() + have, data.size() - have, static_cast<off_t>(offset + have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        have += static_cast<size_t>(got);
    }
    return true;
}

// Zeros over [offset, end): a hole where the file system makes one.
bool Zero(int fd, uint64_t offset, uint64_t end)
{
    // Punching with KEEP_SIZE frees the blocks without shrinking the file. Where fallocate fails,
    // the range is overwritten with zeros in 64 KiB pieces instead.
    if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(end - offset)) == 0)
        return true;
    const std::string zeros(64 * 1024, '\0');
    for (uint64_t at = offset; at < end; at += zeros.size())
    {
        // The last piece is cut short: zeroing [0, 100000) writes 65536 and then 34464 bytes.
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(zeros.size(), end - at));
        if (!WriteAllAt(fd, std::string_view(zeros.data(), piece), at))
            return false;
    }
    return true;
}
} // namespace

CNzbSegmentStore::CNzbSegmentStore(std::string folder) : m_folder(std::move(folder))
{
    EnsurePrivateFolder(m_folder);
}

std::string CNzbSegmentStore::FileFolder(const CNzbFile& file) const
{
    return JoinPath(m_folder, file.name);
}

std::string CNzbSegmentStore::SegmentPath(const CNzbFile& file, uint64_t number) const
{
    return JoinPath(FileFolder(file), std::to_string(number) + ".seg");
}

std::string CNzbSegmentStore::InfoPath(const CNzbFile& file, uint64_t number) const
{
    return JoinPath(FileFolder(file), std::to_string(number) + ".info");
}

std::string CNzbSegmentStore::DataFilePath(const CNzbFile& file) const
{
    return JoinPath(FileFolder(file), DataFileName);
}

bool CNzbSegmentStore::Has(const CNzbFile& file, uint64_t number) const
{
    return Info(file, number).has_value();
}

bool CNzbSegmentStore::HasGood(const CNzbFile& file, uint64_t number) const
{
    std::optional<SInfo> info = Info(file, number);
    return info && info->problem.empty();
}

CNzbSegmentStore::SLayout& CNzbSegmentStore::LayoutOf(const CNzbFile& file)
{
    // Cached per file name, so the scan over all descriptions runs once per file while this store
    // lives.
    auto found = m_layouts.find(file.name);
    if (found != m_layouts.end())
        return found->second;
    SLayout& layout = m_layouts[file.name];
    for (const CNzbSegment& segment : file.segments)
    {
        std::optional<SInfo> info = Info(file, segment.number);
        // Only parts recorded as inside the data file take a range; .seg parts and unreadable
        // descriptions leave the layout alone.
        if (!info || !info->inData)
            continue;
        layout.fileSize = info->fileSize;
        layout.largestPart = std::max(layout.largestPart, info->bytes);
        layout.taken[info->offset] = info->offset + info->bytes;
        layout.byNumber[segment.number] = info->offset;
    }
    return layout;
}

bool CNzbSegmentStore::FitsData(const CNzbFile& file, const SLayout& layout, const CNzbDecoded& decoded)
{
    const uint64_t size = decoded.data.size();
    // Refuses non-yEnc data, an empty part, an unknown or oversized announced size, a part running
    // past that size, and a size other than the one already in use. size > fileSize is tested
    // first, so fileSize - size cannot wrap; the offset test is written this way so that offset +
    // size cannot overflow.
    if (decoded.kind != CNzbDecoded::EKind::YEnc || size == 0 || decoded.fileSize == 0 ||
        decoded.fileSize > CNzbArticleDecoder::MaxFileSize || size > decoded.fileSize ||
        decoded.offset > decoded.fileSize - size ||
        (layout.fileSize != 0 && layout.fileSize != decoded.fileSize))
        return false;
    // A size beyond what the listed parts can hold never sizes a file on disk.
    const uint64_t parts = std::max<uint64_t>(file.segments.size(), 1);
    // With 10 listed segments and a largest part of 500000 bytes, an announced size of 6000000
    // asks 600000 per part and is refused.
    if (decoded.fileSize / parts > std::max(layout.largestPart, size))
        return false;
    // upper_bound gives the first range starting after offset. That range must start at or past
    // offset + size, and the range before it must end by offset. With taken {0:100, 200:300}, a
    // 100-byte part at 100 fits, while one at 150 runs into 200.
    auto next = layout.taken.upper_bound(decoded.offset);
    if (next != layout.taken.end() && next->first < decoded.offset + size)
        return false;
    return next == layout.taken.begin() || std::prev(next)->second <= decoded.offset;
}

void CNzbSegmentStore::WriteData(const CNzbFile& file, SLayout& layout, uint64_t number,
                                 const CNzbDecoded& decoded)
{
    // The mode of a placed file, as the joiner's own: the folder around it is private.
    const std::string path = DataFilePath(file);
    // O_NOFOLLOW refuses a symlink in place of the data file. There is no O_TRUNC, so parts
    // already written at other offsets stay. Close is checked so that a late write error also
    // raises.
    CFileDescriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    if (!out.IsOpen() || !WriteAllAt(out.Get(), decoded.data, decoded.offset) || !out.Close())
        RaiseError("failed to write a file " + path);
    // Records the new range so that later FitsData calls see it as taken.
    layout.fileSize = decoded.fileSize;
    layout.largestPart = std::max<uint64_t>(layout.largestPart, decoded.data.size());
    layout.taken[decoded.offset] = decoded.offset + decoded.data.size();
    layout.byNumber[number] = decoded.offset;
}

void CNzbSegmentStore::Release(const CNzbFile& file, SLayout& layout, uint64_t number)
{
    // Nothing to give back when the segment holds no range, as on its first Put or when it was
    // stored as N.seg.
    auto held = layout.byNumber.find(number);
    if (held == layout.byNumber.end())
        return;
    const uint64_t offset = held->second;
    // The end is read before the erase below removes it.
    const uint64_t end = layout.taken[offset];
    layout.byNumber.erase(held);
    layout.taken.erase(offset);
    const std::string path = DataFilePath(file);
    CFileDescriptor data(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    // A data file that cannot be opened is left as it is; only a failed zeroing raises.
    if (data.IsOpen() && !Zero(data.Get(), offset, end))
        RaiseError("failed to write a file " + path);
    // Once no range remains the layout resets, so a later part may announce a different file size.
    if (layout.taken.empty())
        layout = SLayout();
}

void CNzbSegmentStore::Put(const CNzbFile& file, uint64_t number, const CNzbDecoded& decoded)
{
    EnsurePrivateFolder(FileFolder(file));
    SLayout& layout = LayoutOf(file);
    // A copy stored before (a damaged one) gives its place back first.
    Release(file, layout, number);
    const bool inData = FitsData(file, layout, decoded);
    if (inData)
    {
        // Removes a leftover N.seg from an earlier copy that was stored apart.
        WriteData(file, layout, number, decoded);
        ::unlink(SegmentPath(file, number).c_str());
    }
    else
        ReplaceFileContent(SegmentPath(file, number), decoded.data);
    std::ostringstream info;
    // One line holds the kind, offset, announced size, byte count and problem text. The problem
    // may contain spaces, which is why it comes last and Info reads it to the end of the line.
    info << (inData                                     ? YEncInData
             : decoded.kind == CNzbDecoded::EKind::YEnc ? "yenc"
                                                        : "text")
         << ' ' << decoded.offset << ' ' << decoded.fileSize << ' ' << decoded.data.size() << ' '
         << decoded.problem;
    // The description comes last: without it the segment counts as absent.
    ReplaceFileContent(InfoPath(file, number), info.str());
}

std::optional<CNzbSegmentStore::SInfo> CNzbSegmentStore::Info(const CNzbFile& file, uint64_t number) const
{
    const std::string infoPath = InfoPath(file, number);
    if (!Exists(infoPath))
        return std::nullopt;
    std::istringstream text(ReadWholeFile(infoPath));
    std::string kind;
    SInfo info;
    // A description that does not parse counts as absent, so the segment is fetched again.
    if (!(text >> kind >> info.offset >> info.fileSize >> info.bytes))
        return std::nullopt;
    info.inData = kind == YEncInData;
    info.kind = kind == "yenc" || info.inData ? CNzbDecoded::EKind::YEnc : CNzbDecoded::EKind::Text;
    // ws skips the separating space; an empty problem leaves the string empty.
    std::getline(text >> std::ws, info.problem);
    // The bytes must exist as well: the data file for parts stored there, N.seg otherwise.
    if (!Exists(info.inData ? DataFilePath(file) : SegmentPath(file, number)))
        return std::nullopt;
    return info;
}

std::string CNzbSegmentStore::Read(const CNzbFile& file, uint64_t number) const
{
    std::optional<SInfo> info = Info(file, number);
    // Without a data-file description the bytes are the whole N.seg; with one, exactly info->bytes
    // are read at its offset.
    if (!info || !info->inData)
        return ReadWholeFile(SegmentPath(file, number));
    const std::string path = DataFilePath(file);
    CFileDescriptor data(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes(static_cast<size_t>(info->bytes), '\0');
    if (!data.IsOpen() || !ReadAllAt(data.Get(), bytes, info->offset))
        RaiseError("Failed to open file " + path);
    return bytes;
}

std::string CNzbSegmentStore::PlacedName(const CNzbFile& file) const
{
    // The mark lies beside the file's folder, not inside it, so the ClearFolder call in MarkPlaced
    // leaves it in place.
    const std::string mark = JoinPath(m_folder, file.name + ".placed");
    return Exists(mark) ? ReadWholeFile(mark) : std::string();
}

void CNzbSegmentStore::MarkPlaced(const CNzbFile& file, const std::string& placedName)
{
    // The mark is written before the folder is cleared, so an interruption in between leaves a
    // placed file with stale segments rather than lost segments and no mark.
    ReplaceFileContent(JoinPath(m_folder, file.name + ".placed"), placedName);
    ClearFolder(FileFolder(file), true);
    // A later import of the same name rebuilds the layout from the cleared folder.
    m_layouts.erase(file.name);
}
