#pragma once
#include "download/CNzbDocument.h"

#include <cstdint>
#include <string>
#include <vector>

class CNzbSegmentStore;

// Joins the stored segments of one NZB file in segment order. yEnc parts go to
// the place their header gives, so a missing part leaves a hole of zeros of its
// size and the file keeps its length (what a PAR2 repair needs); uuencoded
// pieces are joined as text and decoded as one.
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
    static void JoinYEnc(const CNzbFile& file, const CNzbSegmentStore& store, const std::string& target,
                         SResult& result);
    static void JoinText(const CNzbFile& file, const CNzbSegmentStore& store, const std::string& target,
                         SResult& result);
};
