#include <benchmark/benchmark.h>

#include "PluginProcessor.h"

#include <cstdlib>

using namespace halvix;

namespace
{
/** Points $HOME at a fresh folder under base while it lives, so the export folder is ours. */
struct ScratchHome
{
    explicit ScratchHome (const juce::File& base)
        : home (base.getNonexistentChildFile ("halvix_bench_home", "", false))
    {
        if (const auto* old = std::getenv ("HOME"))
            previous = old;
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchHome()
    {
        ::setenv ("HOME", previous.toRawUTF8(), 1);
        home.deleteRecursively();
    }

    juce::File home;
    juce::String previous;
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

    ScratchHome home (base);
    HalvixAudioProcessor processor;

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
