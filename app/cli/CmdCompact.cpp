// tarnwick-cli compact: compacts every database file now, as the start-up
// compaction does, and removes the folders of newsgroups no longer subscribed.
#include "app/CCliRegistry.h"
#include "app/cli/CliCatalogue.h"
#include "core/CEditReg.h"
#include "core/FileOps.h"
#include "core/LocalTime.h"
#include "db/CCompactRunner.h"
#include "db/CNewsSchema.h"
#include "db/ICompactProgress.h"

#include <cstdio>

namespace
{
const char* const kUsage = "  compact\n"
                           "      compact every database file and remove folders of unsubscribed newsgroups";

// The dialog's status line becomes one output line per text.
class CPrintedProgress : public ICompactProgress
{
public:
    void SetStatus(const std::string& text) override { std::printf("%s\n", text.c_str()); }
    void SetRange(int) override {}
    void SetPosition(int) override {}
    void EnableOk(bool) override {}
};

int Run(CCliArgs& args)
{
    args.ExpectEnd();
    PrepareDataRoot();
    CPrintedProgress progress;
    CCompactRunner runner(GetDataRoot());
    runner.RunCompaction(progress);
    if (!runner.Refusal().empty())
    {
        std::fprintf(stderr, "%s\n", runner.Refusal().c_str());
        return 1;
    }
    CEditReg().WriteText(CEditReg::AdvancedKey(), "LastCompactDate", FormatStoredTimeNow());
    return 0;
}

CCliRegistrar g_register("compact", kUsage, Run);
} // namespace
