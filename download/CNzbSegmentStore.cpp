#include "download/CNzbSegmentStore.h"

#include "core/FileOps.h"
#include "download/PipelineFiles.h"

#include <sstream>

namespace
{
bool Exists(const std::string& path)
{
    return FileExists(path);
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

std::string CNzbSegmentStore::DataPath(const CNzbFile& file, uint64_t number) const
{
    return JoinPath(FileFolder(file), std::to_string(number) + ".seg");
}

std::string CNzbSegmentStore::InfoPath(const CNzbFile& file, uint64_t number) const
{
    return JoinPath(FileFolder(file), std::to_string(number) + ".info");
}

bool CNzbSegmentStore::Has(const CNzbFile& file, uint64_t number) const
{
    return Exists(InfoPath(file, number)) && Exists(DataPath(file, number));
}

bool CNzbSegmentStore::HasGood(const CNzbFile& file, uint64_t number) const
{
    std::optional<SInfo> info = Info(file, number);
    return info && info->problem.empty();
}

void CNzbSegmentStore::Put(const CNzbFile& file, uint64_t number, const CNzbDecoded& decoded)
{
    EnsurePrivateFolder(FileFolder(file));
    ReplaceFileContent(DataPath(file, number), decoded.data);
    std::ostringstream info;
    info << (decoded.kind == CNzbDecoded::EKind::YEnc ? "yenc" : "text") << ' ' << decoded.offset << ' '
         << decoded.fileSize << ' ' << decoded.data.size() << ' ' << decoded.problem;
    // The description comes last: without it the segment counts as absent.
    ReplaceFileContent(InfoPath(file, number), info.str());
}

std::optional<CNzbSegmentStore::SInfo> CNzbSegmentStore::Info(const CNzbFile& file, uint64_t number) const
{
    if (!Has(file, number))
        return std::nullopt;
    std::istringstream text(ReadWholeFile(InfoPath(file, number)));
    std::string kind;
    SInfo info;
    if (!(text >> kind >> info.offset >> info.fileSize >> info.bytes))
        return std::nullopt;
    info.kind = kind == "yenc" ? CNzbDecoded::EKind::YEnc : CNzbDecoded::EKind::Text;
    std::getline(text >> std::ws, info.problem);
    return info;
}

std::string CNzbSegmentStore::PlacedName(const CNzbFile& file) const
{
    const std::string mark = JoinPath(m_folder, file.name + ".placed");
    return Exists(mark) ? ReadWholeFile(mark) : std::string();
}

void CNzbSegmentStore::MarkPlaced(const CNzbFile& file, const std::string& placedName)
{
    ReplaceFileContent(JoinPath(m_folder, file.name + ".placed"), placedName);
    ClearFolder(FileFolder(file), true);
}
