// Posting a 100 MB attachment split into parts at SplitSize 500 to the test
// news server on loopback (scripts/test-services.sh start). Peak memory is
// reported so that a run shows it stays flat in the file's size.
#include "tests/support/CFixedPortHosts.h"
#include "bench/support/ProcessMemory.h"
#include "core/CEditReg.h"
#include "nntp/CMailFacade.h"
#include "nntp/CPostCommand.h"
#include "nntp/CPostingEngine.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <random>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// 100,000,000 bytes. The same constant sizes the payload file and gives the bytes counted per
// iteration.
constexpr size_t FileSize = 100u * 1000u * 1000u;

// Probes with a blocking TCP connect to the standard news port on loopback. It returns true only
// when the connection is accepted, and it closes the socket either way.
bool NewsServerListening()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(119);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// Writes in blocks of 65,536 words (524,288 bytes) from a generator seeded with 42, so every run
// writes the same bytes. The last write is trimmed to what remains: 190 full blocks make
// 99,614,720 bytes, and a 191st write adds the final 385,280.
void WriteRandomFile(const std::string& path)
{
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 generator(42);
    std::vector<uint64_t> block(1 << 16);
    for (size_t written = 0; written < FileSize; written += block.size() * 8)
    {
        for (auto& word : block)
            word = generator();
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(std::min(block.size() * 8, FileSize - written)));
    }
}

// Setup runs once, outside the timed loop. It creates a private folder that becomes both the
// working directory and the configuration directory, writes the settings, and writes the payload
// file.
void BM_PostSplit100MB(benchmark::State& state)
{
    if (!NewsServerListening())
    {
        state.SkipWithError("no news server on 127.0.0.1:119 (scripts/test-services.sh start)");
        return;
    }
    // The process id in the folder name keeps concurrent runs apart.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("tw-bench-post-" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "config");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
    setenv("TARNWICK_CONFIG_DIR", (root / "config").c_str(), 1);
    CEditReg settings;
    settings.WriteText(CEditReg::UserKey(), "FromEMailAddress", "bench@tarnwick.test");
    settings.WriteText(CEditReg::UserKey(), "ReplyToEMailAddress", "");
    settings.WriteNumber(CEditReg::UserKey(), "SplitSize", 500);
    settings.WriteNumber(CEditReg::AdvancedKey(), "ConnectTimeout", 10);
    settings.WriteNumber(CEditReg::AdvancedKey(), "ReceiveTimeout", 120);
    settings.WriteNumber(CEditReg::AdvancedKey(), "ConnectionRetry", 1);
    const std::string file = (root / "payload.bin").string();
    WriteRandomFile(file);
    // The baseline peak is read after setup, so writing the payload is already included in it and
    // only growth from posting shows.
    const long rssBefore = ProcessMemoryKb("VmHWM");

    // The queue, hosts and mail object live across both iterations, while each iteration builds a
    // new engine and command.
    CPostQueue queue;
    CFixedPortHosts hosts(119);
    CMailFacade mail;
    unsigned failed = 0;
    for (auto _ : state)
    {
        CPostingEngine engine(
            queue, hosts, [] { return std::string("127.0.0.1"); }, {}, mail, CEngineContext::Installed());
        // The callback always returns true.
        CPostCommand command(queue, &engine, CEngineContext::Installed(),
                             [](const std::string&, const std::string&, std::string&) { return true; });
        command.OnPost({"127.0.0.1", "local.binaries", "", "bench split", "one hundred megabytes", {file}});
        // Join waits until the engine has finished before FailedItems is read, so the count covers
        // the whole post.
        engine.Join();
        failed += engine.FailedItems();
        // Removing the post folder starts each iteration with an empty one and keeps disk use
        // bounded.
        std::filesystem::remove_all(CPostCommand::PostFolder());
    }
    // For example, 2 iterations × 100,000,000 gives 200,000,000 bytes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * FileSize));
    // VmHWM only rises, so this is the highest peak over both iterations minus the setup peak, in
    // MB (KB / 1024). It reads 0 if posting never went above the setup peak.
    state.counters["peak_rss_growth_MB"] = static_cast<double>(ProcessMemoryKb("VmHWM") - rssBefore) / 1024.0;
    // Failures are summed over the iterations, and any one of them marks the run as an error after
    // its timing is recorded.
    if (failed)
        state.SkipWithError("a post failed");
    // The old working directory is restored before the folder it pointed into is deleted.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(root);
}
} // namespace

// Wall time is measured, so the time the benchmark thread spends waiting in Join is counted.
BENCHMARK(BM_PostSplit100MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
