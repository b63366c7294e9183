// What sharing the export folder costs a run: taking and releasing its lock, the locked
// counter section, and a whole run beside them for scale. A run takes the lock once.
#include <benchmark/benchmark.h>

#include "ExportFolderLock.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <juce_events/juce_events.h>

using namespace halvix;

namespace
{
void lockAndRelease (benchmark::State& state)
{
    test::ScopedTemporaryHome home;
    home.exports().createDirectory();

    for (auto _ : state)
    {
        const ExportFolderLock lock (home.exports());
        benchmark::DoNotOptimize (lock.isLocked());
    }
}
BENCHMARK (lockAndRelease);

/** The state file's save under the lock: what the counter section of a run costs. */
void lockedStateSave (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    test::ScopedTemporaryHome home;
    const HalvixAudioProcessor processor (home.location());

    for (auto _ : state)
        processor.saveState();
}
BENCHMARK (lockedStateSave)->Unit (benchmark::kMillisecond);

/** A whole Zentri run (the cheapest engine), files and all. */
void wholeRun (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());
    juce::String error;

    for (auto _ : state)
        if (! processor.generateTop3 ("C# minor", false, 120, "Zentri", error))
            state.SkipWithError (error.toRawUTF8());
}
BENCHMARK (wholeRun)->Unit (benchmark::kMillisecond);
} // namespace
