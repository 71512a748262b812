#pragma once
#include "download/CNzbArticleDecoder.h"
#include "download/CNzbDocument.h"

#include <optional>
#include <string>
#include <vector>

// The per-segment state of one NZB import on disk, so that importing the same
// file again fetches only what is not stored yet: a folder per file holding each
// decoded segment ("N.seg") with its description ("N.info"), and a mark once the
// file was placed in the download folder.
class CNzbSegmentStore
{
public:
    struct SInfo
    {
        CNzbDecoded::EKind kind = CNzbDecoded::EKind::Text;
        uint64_t offset = 0;
        uint64_t fileSize = 0;
        uint64_t bytes = 0;
        std::string problem;
    };

    explicit CNzbSegmentStore(std::string folder);

    const std::string& Folder() const { return m_folder; }
    bool Has(const CNzbFile& file, uint64_t number) const;
    // Stored and without damage: nothing left to fetch for it.
    bool HasGood(const CNzbFile& file, uint64_t number) const;
    // Written so that a crash leaves the segment either whole or absent.
    void Put(const CNzbFile& file, uint64_t number, const CNzbDecoded& decoded);
    std::optional<SInfo> Info(const CNzbFile& file, uint64_t number) const;
    std::string DataPath(const CNzbFile& file, uint64_t number) const;

    // The name the file was placed under; empty while it was not.
    std::string PlacedName(const CNzbFile& file) const;
    // Records the placement and drops the file's segments.
    void MarkPlaced(const CNzbFile& file, const std::string& placedName);

private:
    std::string FileFolder(const CNzbFile& file) const;
    std::string InfoPath(const CNzbFile& file, uint64_t number) const;

    std::string m_folder;
};
