#pragma once

#include "CliArguments.h"

#include "PluginProcessor.h"

// `halvix-cli pack`: the normal generation run for every key x engine x N, with each
// run's files copied into a folder laid out for a sample pack, and a manifest of them.

namespace halvix::cli
{

/** Checks the pack folder and creates it; false with a reason when it must not be used:
    it holds files already, lies inside the export folder (or would hold it), or cannot
    be created or written. Called before any run, so a refusal leaves nothing behind. */
bool preparePackFolder (const juce::File& packFolder, const juce::File& exportFolder, juce::String& problem);

/** Stops a pack after the run in progress on SIGINT or SIGTERM; a second signal ends
    the program at once. */
void stopPackOnSignals();

/** Makes the pack in a prepared folder. Returns the exit code: 0 when complete, 1 when
    a run failed, 128 + the signal when interrupted; the manifest lists what finished
    in every case. */
int makePack (HalvixAudioProcessor& processor, const Request& request, const juce::File& packFolder, std::uint32_t seed);

} // namespace halvix::cli
