// A processor's start-up with 20 000 runs in the export folder: the count of run folders
// alone, and a whole processor's construction, with the page cache warm and dropped.
// Dropping the cache writes /proc/sys/vm/drop_caches, which needs root; without it the
// cold figures are skipped with a note. Wall time: a cold start waits on the disk.
#include <benchmark/benchmark.h>

#include "PluginProcessor.h"
#include "RunFolders.h"

#include <juce_events/juce_events.h>

#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

using namespace halvix;

namespace
{
constexpr int kRuns = 20000;

/** The export folder with kRuns run folders (a summary and three MIDI files each, as a run
    leaves them) plus some failed runs' folders, made once on the build folder's disk and
    kept for later runs of the benchmark. */
juce::File exportsWithManyRuns()
{
    const auto root = juce::File (HALVIX_BUILD_DIR).getChildFile ("bench_startup_exports");
    const auto ready = root.getChildFile (".bench_ready_" + juce::String (kRuns));
    if (ready.existsAsFile())
        return root;

    root.deleteRecursively();
    root.getChildFile ("all_midis").createDirectory();
    for (int i = 0; i < kRuns; ++i)
    {
        const auto folder = root.getChildFile ("20250101_" + juce::String (100000 + i) + "_" + juce::String (i % 1000).paddedLeft ('0', 3) + "_c_minor");
        folder.createDirectory();
        folder.getChildFile ("progressions.json").replaceWithText (R"({"key": "C minor", "variations": []})");
        for (int rank = 1; rank <= 3; ++rank)
            folder.getChildFile ("rank_" + juce::String (rank) + "_t.mid").replaceWithText ("MThd");
    }
    for (int i = 0; i < 100; ++i)
        root.getChildFile ("failed_" + juce::String (i)).createDirectory();

    ready.create();
    return root;
}

/** Empties the page cache, dentries and inodes included; false when not permitted. */
bool dropCaches()
{
    ::sync();
    std::ofstream control ("/proc/sys/vm/drop_caches");
    control << "3\n";
    control.flush();
    return control.good();
}

/** Processor time of every thread of the process so far, in milliseconds. */
double processTimeMs()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

/** Times work; "cpu_all_threads_ms" adds the helper threads' time, which the CPU column
    leaves out: on a busy machine it shows the work better than the wall time does. */
template <typename Work>
void measure (benchmark::State& state, bool cold, Work&& work)
{
    if (cold && ! dropCaches())
    {
        state.SkipWithError ("cannot drop the page cache (/proc/sys/vm/drop_caches needs root)");
        return;
    }

    double processorMs = 0.0;
    for (auto _ : state)
    {
        if (cold)
        {
            state.PauseTiming();
            dropCaches();
            state.ResumeTiming();
        }
        const auto before = processTimeMs();
        work();
        processorMs += processTimeMs() - before;
    }

    state.counters["cpu_all_threads_ms"] = benchmark::Counter (processorMs, benchmark::Counter::kAvgIterations);
}

void runFolderCount (benchmark::State& state, bool cold)
{
    const auto root = exportsWithManyRuns();
    int count = 0;
    measure (state, cold, [&]
             { count = countRunFolders (root); });

    if (count != kRuns)
        state.SkipWithError ("wrong count");
    state.counters["runs"] = count;
}

/** The count as it was made before: a juce::File per entry, a stat for the folder and one
    for its summary. For comparison only. */
void runFolderCountWithFiles (benchmark::State& state, bool cold)
{
    const auto root = exportsWithManyRuns();
    int count = 0;
    measure (state, cold, [&]
             {
                 count = 0;
                 for (const auto& folder : root.findChildFiles (juce::File::findDirectories, false))
                     if (folder.getFileName() != "all_midis" && folder.getChildFile ("progressions.json").existsAsFile())
                         ++count; });
    state.counters["runs"] = count;
}

void processorStart (benchmark::State& state, bool cold)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto root = exportsWithManyRuns();
    int total = 0;
    measure (state, cold, [&]
             {
                 const HalvixAudioProcessor processor (ExportLocation { root, {} });
                 total = processor.totalGenerations; });
    state.counters["runs"] = total;
}
} // namespace

BENCHMARK_CAPTURE (runFolderCount, warm, false)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (runFolderCount, cold, true)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK_CAPTURE (processorStart, warm, false)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (processorStart, cold, true)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (5);
BENCHMARK_CAPTURE (runFolderCountWithFiles, warm, false)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE (runFolderCountWithFiles, cold, true)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (3);
