#pragma once

#include "CliArguments.h"

#include "PluginProcessor.h"

// `halvix-cli pack`: the normal generation run for every key x engine x N, with each
// run's files copied into a folder laid out for a sample pack, and a manifest of them.

namespace halvix::cli
{

/** Checks the pack folder and creates it; false with a reason when it must not be used:
    it holds files already (unless request.resume and it holds a stopped pack made with
    the same options), lies inside the export folder (or would hold it), or cannot be
    created or written. Called before any run, so a refusal leaves nothing behind. When
    resuming a pack whose seed was drawn, seed is set to that seed. */
bool preparePackFolder (const juce::File& packFolder,
                        const juce::File& exportFolder,
                        const Request& request,
                        std::optional<std::uint32_t>& seed,
                        juce::String& problem);

/** Stops a pack after the run in progress on SIGINT, SIGTERM or SIGHUP; a second signal
    ends the program at once. */
void stopPackOnSignals();

/** Makes the pack in a prepared folder, or finishes it with request.resume. Returns the
    exit code: 0 when complete, 1 when a run or a write failed, 128 + the signal when
    interrupted. The manifests are rewritten whole after every finished run, so at any
    moment they list the files of the finished runs. */
int makePack (HalvixAudioProcessor& processor, const Request& request, const juce::File& packFolder, std::uint32_t seed);

} // namespace halvix::cli
