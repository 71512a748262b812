#pragma once
#include "download/CNzbDocument.h"
#include "download/CNzbSegmentStore.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Joins the stored segments of one NZB file in segment order. yEnc parts go to
// the place their header gives, so a missing part leaves a hole of zeros of its
// size and the file keeps its length (what a PAR2 repair needs); uuencoded
// pieces are joined as text and decoded as one. When the store already holds the
// parts in place in its data file, that file becomes the joined one: no copy.
class CNzbFileJoiner
{
public:
    struct SResult
    {
        bool written = false;
        std::vector<uint64_t> missing;    // segments not stored
        std::vector<std::string> damaged; // "segment N: why"
        bool Complete() const { return written && missing.empty() && damaged.empty(); }
    };

    static SResult Join(const CNzbFile& file, const CNzbSegmentStore& store, const std::string& target);

private:
    // Each segment's description, in the order of the file's segments.
    using Infos = std::vector<std::optional<CNzbSegmentStore::SInfo>>;

    static void JoinYEnc(const CNzbFile& file, const CNzbSegmentStore& store, const Infos& infos,
                         const std::string& target, SResult& result);
    // The store's data file made the joined file under a second name, sized.
    static bool LinkDataFile(const std::string& dataFile, uint64_t fileSize, const std::string& target);
    static void JoinText(const CNzbFile& file, const CNzbSegmentStore& store, const Infos& infos,
                         const std::string& target, SResult& result);
};
