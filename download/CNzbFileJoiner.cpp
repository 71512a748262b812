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
    for (const CNzbSegment& segment : file.segments)
    {
        std::optional<CNzbSegmentStore::SInfo> info = store.Info(file, segment.number);
        if (!info)
            result.missing.push_back(segment.number);
        else if (info->kind == CNzbDecoded::EKind::YEnc)
            yenc = true;
    }
    ::unlink(target.c_str());
    if (yenc)
        JoinYEnc(file, store, target, result);
    else if (result.missing.empty())
        JoinText(file, store, target, result);
    return result;
}

void CNzbFileJoiner::JoinYEnc(const CNzbFile& file, const CNzbSegmentStore& store, const std::string& target,
                              SResult& result)
{
    std::optional<uint64_t> fileSize;
    for (const CNzbSegment& segment : file.segments)
    {
        std::optional<CNzbSegmentStore::SInfo> info = store.Info(file, segment.number);
        // A part whose header was unusable says nothing about the file.
        if (info && info->kind == CNzbDecoded::EKind::YEnc && info->fileSize > 0 && !fileSize)
            fileSize = info->fileSize;
    }
    if (!fileSize)
    {
        result.damaged.push_back("no part tells the file's size");
        return;
    }
    // A size beyond what the listed parts can hold is a lie; no file is sized by it.
    uint64_t largestPart = 0;
    for (const CNzbSegment& segment : file.segments)
    {
        std::optional<CNzbSegmentStore::SInfo> info = store.Info(file, segment.number);
        if (info)
            largestPart = std::max(largestPart, info->bytes);
    }
    if (*fileSize / file.segments.size() > largestPart)
    {
        result.damaged.push_back("announced size " + std::to_string(*fileSize) +
                                 " is more than its parts can hold");
        return;
    }
    CFileDescriptor out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    // The size comes from a checked part header; ftruncate makes a hole, not a claim on space.
    if (!out.IsOpen() || ::ftruncate(out.Get(), static_cast<off_t>(*fileSize)) != 0)
        RaiseError("failed to create a file " + target);
    for (const CNzbSegment& segment : file.segments)
    {
        std::optional<CNzbSegmentStore::SInfo> info = store.Info(file, segment.number);
        if (!info)
            continue;
        const std::string where = "segment " + std::to_string(segment.number) + ": ";
        const bool fits = info->kind == CNzbDecoded::EKind::YEnc && info->fileSize == *fileSize &&
                          info->offset + info->bytes <= *fileSize;
        if (!info->problem.empty())
            result.damaged.push_back(where + info->problem);
        else if (!fits)
            result.damaged.push_back(where + "does not fit the file");
        if (!fits)
            continue;
        const std::string data = ReadWholeFile(store.DataPath(file, segment.number));
        if (::pwrite(out.Get(), data.data(), data.size(), static_cast<off_t>(info->offset)) !=
            static_cast<ssize_t>(data.size()))
            RaiseError("failed to write a file " + target);
    }
    result.written = true;
}

void CNzbFileJoiner::JoinText(const CNzbFile& file, const CNzbSegmentStore& store, const std::string& target,
                              SResult& result)
{
    const std::string joined = target + ".text";
    ::unlink(joined.c_str());
    for (const CNzbSegment& segment : file.segments)
    {
        std::optional<CNzbSegmentStore::SInfo> info = store.Info(file, segment.number);
        if (info && !info->problem.empty())
            result.damaged.push_back("segment " + std::to_string(segment.number) + ": " + info->problem);
        AppendWorkFile(FolderOf(joined), FileNameOf(joined),
                       ReadWholeFile(store.DataPath(file, segment.number)));
    }
    CAfxEncode decoder;
    if (decoder.LoadInput(joined) == 0 && decoder.GetFileCount() > 0 &&
        decoder.GetFileState(0) == CAfxEncode::kStateOk && decoder.DFileTo(0, target) == 0)
        result.written = true;
    else
        result.damaged.push_back("the joined text does not decode: " + decoder.LastMessage());
    ::unlink(joined.c_str());
}
