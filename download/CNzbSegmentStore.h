#pragma once
#include "download/CNzbArticleDecoder.h"
#include "download/CNzbDocument.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The per-segment state of one NZB import on disk, so that importing the same
// file again fetches only what is not stored yet: a folder per file holding each
// segment's description ("N.info") and its decoded bytes, and a mark once the
// file was placed in the download folder. A yEnc part goes straight to its place
// in the file's data file ("data"), so that a complete file needs no second copy
// when it is joined; a part that does not fit there (another announced size, a
// place another part holds) and a uuencoded piece get a file of their own ("N.seg").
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
        bool inData = false; // the bytes are in the data file at offset
    };

    explicit CNzbSegmentStore(std::string folder);

    const std::string& Folder() const { return m_folder; }
    bool Has(const CNzbFile& file, uint64_t number) const;
    // Stored and without damage: nothing left to fetch for it.
    bool HasGood(const CNzbFile& file, uint64_t number) const;
    // Written so that a crash leaves the segment either whole or absent.
    void Put(const CNzbFile& file, uint64_t number, const CNzbDecoded& decoded);
    std::optional<SInfo> Info(const CNzbFile& file, uint64_t number) const;
    // The segment's decoded bytes.
    std::string Read(const CNzbFile& file, uint64_t number) const;
    // The data file: it holds exactly the parts whose description says so, zeros elsewhere.
    std::string DataFilePath(const CNzbFile& file) const;

    // The name the file was placed under; empty while it was not.
    std::string PlacedName(const CNzbFile& file) const;
    // Records the placement and drops the file's segments.
    void MarkPlaced(const CNzbFile& file, const std::string& placedName);

private:
    // The places taken in one file's data file.
    struct SLayout
    {
        uint64_t fileSize = 0;
        uint64_t largestPart = 0;
        std::map<uint64_t, uint64_t> taken;    // offset -> end
        std::map<uint64_t, uint64_t> byNumber; // segment -> offset
    };

    std::string FileFolder(const CNzbFile& file) const;
    std::string SegmentPath(const CNzbFile& file, uint64_t number) const;
    std::string InfoPath(const CNzbFile& file, uint64_t number) const;
    // Built from the descriptions on first use: an import resumed goes on filling the same file.
    SLayout& LayoutOf(const CNzbFile& file);
    static bool FitsData(const CNzbFile& file, const SLayout& layout, const CNzbDecoded& decoded);
    void WriteData(const CNzbFile& file, SLayout& layout, uint64_t number, const CNzbDecoded& decoded);
    // Gives the segment's place back, zeroed.
    void Release(const CNzbFile& file, SLayout& layout, uint64_t number);

    std::string m_folder;
    std::map<std::string, SLayout> m_layouts;
};
