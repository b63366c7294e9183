#include <benchmark/benchmark.h>

#include "PluginProcessor.h"

using namespace halvix;

namespace
{
/** A fresh export folder under base while it lives. */
struct ScratchExports
{
    explicit ScratchExports (const juce::File& base)
        : folder (base.getNonexistentChildFile ("halvix_bench_exports", "", false))
    {
    }

    ~ScratchExports() { folder.deleteRecursively(); }

    juce::File folder;
};

/** One GENERATE as the window runs it: the engine, the rank and archive copies, the
    summary, the latest copy and the state file, and the syncs that make them safe. Wall
    time, since waiting for the disk costs no CPU. */
void processorRun (benchmark::State& state, const juce::File& base, const char* engine)
{
    if (! base.isDirectory())
    {
        state.SkipWithError ("no such folder");
        return;
    }

    ScratchExports exports (base);
    HalvixAudioProcessor processor (ExportLocation { exports.folder, {} });

    for (auto _ : state)
    {
        juce::String error;
        if (! processor.generateTop3 ("C# minor", false, kDefaultBpm, engine, error))
        {
            state.SkipWithError (error.toRawUTF8());
            break;
        }
    }
}

const juce::File tmpfs ("/dev/shm");
const juce::File buildDisk (HALVIX_BUILD_DIR);
} // namespace

BENCHMARK_CAPTURE (processorRun, ZentriTmpfs, tmpfs, "Zentri")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (processorRun, ZentriBuildDisk, buildDisk, "Zentri")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (processorRun, TanduTmpfs, tmpfs, "Tandu")->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (processorRun, TanduBuildDisk, buildDisk, "Tandu")->Unit (benchmark::kMillisecond)->UseRealTime();
