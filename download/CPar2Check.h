#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Verifies and repairs a file set with the par2 program, started without a
// shell: every name travels as one argument and no text is ever interpreted.
class CPar2Check
{
public:
    enum class EResult
    {
        Intact,
        Repairable,
        Unrepairable, // too few recovery blocks: blocksNeeded more are needed
        Failed,       // the program is missing or the PAR2 files are unusable
    };
    struct SOutcome
    {
        EResult result = EResult::Failed;
        uint64_t blocksNeeded = 0;
        std::set<std::string> targets; // the files of the set
        std::set<std::string> damaged; // target files par2 found damaged or missing
        std::string output;            // the tail of what par2 wrote
    };

    // par2Path: the index or any volume of the set; its folder holds the targets.
    // extra: more files to scan for blocks (files already moved elsewhere).
    static SOutcome Verify(const std::string& par2Path, const std::vector<std::string>& extra = {});
    static SOutcome Repair(const std::string& par2Path, const std::vector<std::string>& extra = {});

    // The recovery blocks a volume name announces ("x.vol03+04.par2": 4); 0 for the index.
    static uint64_t VolumeBlocks(const std::string& name);
    static bool IsPar2Name(const std::string& name);

    // Runs argv (argv[0] looked up in PATH) without a shell; returns the exit
    // status, -1 when it could not run; output gets at most the last 64 KB written.
    static int RunProgram(const std::vector<std::string>& argv, std::string& output);

private:
    static SOutcome Run(const char* verb, const std::string& par2Path, const std::vector<std::string>& extra);
    static void ReadOutcome(SOutcome& outcome);
};
