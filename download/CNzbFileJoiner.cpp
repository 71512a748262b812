/*
 * Rebuilds one NZB file from the segments the store holds. It takes the yEnc path when any stored
 * part is yEnc, and the text path only when no segment is missing. Join collects each segment's
 * store description in file order, lists absent ones as missing, removes any old target and hands
 * the infos to JoinYEnc or JoinText, which fill the shared SResult. JoinYEnc either hard-links the
 * store's data file or writes each fitting part at its header offset into a new sparse file;
 * JoinText decodes all parts as one text.
 */
#include "download/CNzbFileJoiner.h"

#include "core/CCustomException.h"
#include "core/CFileDescriptor.h"
#include "core/FileOps.h"
#include "download/CAfxEncode.h"
#include "download/CNzbSegmentStore.h"
#include "download/PipelineFiles.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

CNzbFileJoiner::SResult CNzbFileJoiner::Join(const CNzbFile& file, const CNzbSegmentStore& store,
                                             const std::string& target)
{
    SResult result;
    bool yenc = false;
    Infos infos;
    for (const CNzbSegment& segment : file.segments)
    {
        // An empty optional from the store means the segment is not stored; it is counted as
        // missing and leaves its slot in infos, so infos[i] stays paired with file.segments[i].
        infos.push_back(store.Info(file, segment.number));
        if (!infos.back())
            result.missing.push_back(segment.number);
        else if (infos.back()->kind == CNzbDecoded::EKind::YEnc)
            yenc = true;
    }
    ::unlink(target.c_str());
    // The old target was removed first, so the O_EXCL open and link() below do not fail on a
    // leftover. With no yEnc part and a segment missing, nothing is written, and written stays
    // false with only the missing list filled.
    if (yenc)
        JoinYEnc(file, store, infos, target, result);
    else if (result.missing.empty())
        JoinText(file, store, infos, target, result);
    return result;
}

void CNzbFileJoiner::JoinYEnc(const CNzbFile& file, const CNzbSegmentStore& store, const Infos& infos,
                              const std::string& target, SResult& result)
{
    std::optional<uint64_t> fileSize;
    uint64_t largestPart = 0;
    // The size comes from the first yEnc part whose header gives a nonzero size, even if that part
    // has a problem. largestPart counts every stored part, of any kind.
    for (const std::optional<CNzbSegmentStore::SInfo>& info : infos)
    {
        // A part whose header was unusable says nothing about the file.
        if (info && info->kind == CNzbDecoded::EKind::YEnc && info->fileSize > 0 && !fileSize)
            fileSize = info->fileSize;
        if (info)
            largestPart = std::max(largestPart, info->bytes);
    }
    if (!fileSize)
    {
        result.damaged.push_back("no part tells the file's size");
        return;
    }
    // A size beyond what the listed parts can hold is a lie; no file is sized by it.
    if (*fileSize / file.segments.size() > largestPart)
    {
        // Example: with 10 listed segments and a largest stored part of 750000 bytes, any
        // announced size up to 7500009 passes (integer division), while 7600000 gives 760000 >
        // 750000 and is refused.
        result.damaged.push_back("announced size " + std::to_string(*fileSize) +
                                 " is more than its parts can hold");
        return;
    }
    // The parts that fit the file; the data file is the joined file when it holds exactly those.
    std::vector<std::pair<const CNzbSegment*, CNzbSegmentStore::SInfo>> fitting;
    // Stays true only while each stored part's inData flag matches whether it fits; missing
    // segments do not affect it.
    bool dataFileIsJoined = true;
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const CNzbSegment& segment = file.segments[i];
        const std::optional<CNzbSegmentStore::SInfo>& info = infos[i];
        if (!info)
            continue;
        const std::string where = "segment " + std::to_string(segment.number) + ": ";
        // A part fits when it is yEnc, names the same file size and ends within the file; a part
        // with a problem is still written when it fits.
        const bool fits = info->kind == CNzbDecoded::EKind::YEnc && info->fileSize == *fileSize &&
                          info->offset + info->bytes <= *fileSize;
        if (!info->problem.empty())
            result.damaged.push_back(where + info->problem);
        else if (!fits)
            result.damaged.push_back(where + "does not fit the file");
        // Example: a fitting part that the store keeps outside its data file, or a non-fitting
        // part inside it, turns this false and forces the copy below.
        dataFileIsJoined = dataFileIsJoined && fits == info->inData;
        if (fits)
            fitting.emplace_back(&segment, *info);
    }
    // If linking fails for any reason, the parts are written into a new file instead.
    if (dataFileIsJoined && !fitting.empty() && LinkDataFile(store.DataFilePath(file), *fileSize, target))
    {
        result.written = true;
        return;
    }
    CFileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    // The size comes from a checked part header; ftruncate makes a hole, not a claim on space.
    if (!out.IsOpen() || ::ftruncate(out.Get(), static_cast<off_t>(*fileSize)) != 0)
        RaiseError("failed to create a file " + target);
    // Bytes that no fitting part covers stay as zeros from the ftruncate above.
    for (const auto& [segment, info] : fitting)
    {
        const std::string data = store.Read(file, segment->number);
        if (::pwrite(out.Get(), data.data(), data.size(), static_cast<off_t>(info.offset)) !=
            static_cast<ssize_t>(data.size()))
            RaiseError("failed to write a file " + target);
    }
    result.written = true;
}

// Sets the data file to the announced size, which either extends it with a hole or cuts it. It
// checks the close, then links the target to it. O_NOFOLLOW refuses a symbolic link at dataFile.
// Any failure returns false.
bool CNzbFileJoiner::LinkDataFile(const std::string& dataFile, uint64_t fileSize, const std::string& target)
{
    // A missing last part leaves the data file short of the size: the hole is made here.
    CFileDescriptor data(::open(dataFile.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!data.IsOpen() || ::ftruncate(data.Get(), static_cast<off_t>(fileSize)) != 0 || !data.Close())
        return false;
    // Where the file system has no hard links, the parts are copied.
    return ::link(dataFile.c_str(), target.c_str()) == 0;
}

void CNzbFileJoiner::JoinText(const CNzbFile& file, const CNzbSegmentStore& store, const Infos& infos,
                              const std::string& target, SResult& result)
{
    // A temporary text file beside the target; any earlier one is removed so appends start empty.
    const std::string joined = target + ".text";
    ::unlink(joined.c_str());
    for (size_t i = 0; i < infos.size(); ++i)
    {
        const CNzbSegment& segment = file.segments[i];
        const std::optional<CNzbSegmentStore::SInfo>& info = infos[i];
        if (info && !info->problem.empty())
            result.damaged.push_back("segment " + std::to_string(segment.number) + ": " + info->problem);
        // JoinText runs only when no segment is missing, so each Read has a stored segment;
        // damaged parts are still appended.
        AppendWorkFile(FolderOf(joined), FileNameOf(joined), store.Read(file, segment.number));
    }
    CAfxEncode decoder;
    // Only the first file found in the joined text is decoded. Every step must succeed, or the
    // decoder's last message is reported as damage.
    if (decoder.LoadInput(joined) == 0 && decoder.GetFileCount() > 0 &&
        decoder.GetFileState(0) == CAfxEncode::kStateOk && decoder.DFileTo(0, target) == 0)
        result.written = true;
    else
        result.damaged.push_back("the joined text does not decode: " + decoder.LastMessage());
    ::unlink(joined.c_str());
}
