#include <gtest/gtest.h>

#include "GenerationEngine.h"
#include "MidiTestSupport.h"

#include <cstdint>
#include <cstdlib>
#include <map>

// Seeded runs of every engine in both modes, reduced to one digest each: the MIDI bytes,
// file names, template names, scores, chords and telemetry. Any change to what a run
// writes changes a digest. After an intended change, regenerate the golden file with
// HALVIX_GOLDEN=1 and say why in the commit.

using namespace halvix;

namespace
{
struct Fnv1a
{
    std::uint64_t h = 1469598103934665603ull;

    void add (const void* data, size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*> (data);
        for (size_t i = 0; i < size; ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    }

    void add (const String& text) { add (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1); }
};

juce::File goldenFile()
{
    return juce::File (HALVIX_TEST_SOURCE_DIR).getChildFile ("engine/golden/run_digests.txt");
}

std::uint64_t digestOfRun (const String& engine, const String& key, std::uint32_t seed, String& problem)
{
    halvix::testing::ScratchFolder scratch;
    globalRng().seed (seed);

    GenerationOptions options;
    options.engineId = engine;
    const bool fixed = engine == "Zentri";
    options.quantize = ! fixed;
    options.melody = ! fixed;

    GenerationTelemetry telemetry;
    std::vector<VariationData> results;
    String resolvedKey, error;
    if (! GenerationEngine::generateWithOptions (key, 137, scratch.folder, options, telemetry, results, resolvedKey, error))
    {
        problem = error;
        return 0;
    }

    Fnv1a d;
    d.add (resolvedKey);
    d.add (telemetry.engineModel + "|" + telemetry.bounceProfile + "|" + String (telemetry.bounceProfileIndex) + "|"
           + String (telemetry.bounceProfileCount) + "|" + String (telemetry.templatePoolSize) + "|"
           + String (telemetry.melodyNoteCount) + "|" + String ((int) telemetry.quantized));
    for (const auto& v : results)
    {
        d.add (String (v.rank) + "|" + v.templateName + "|" + String (v.emotionalScore, 3) + "|" + v.midiFile.getFileName());
        juce::MemoryBlock bytes;
        if (! v.midiFile.loadFileAsData (bytes))
            problem = "unreadable " + v.midiFile.getFullPathName();
        d.add (bytes.getData(), bytes.getSize());
        for (const auto& c : v.chords)
            d.add (c.chordName + "|" + c.midiNotes.joinIntoString (" ") + "|" + String (c.startBeat) + "|"
                   + String (c.durationBeats) + "|" + String (c.velocityMin) + "|" + String (c.velocityMax));
    }
    return d.h;
}
} // namespace

TEST (RunDigests, SeededRunsWriteTheSameBytes)
{
    const char* engines[] = { "Zentri", "Orvell", "Brisko", "Tandu" };
    const char* keys[] = { "C major", "F# minor", "Eb major", "A minor" };
    const std::uint32_t seeds[] = { 1u, 20261212u };

    juce::StringArray lines;
    for (auto* engine : engines)
        for (auto* key : keys)
            for (auto seed : seeds)
            {
                String problem;
                const auto digest = digestOfRun (engine, key, seed, problem);
                ASSERT_TRUE (problem.isEmpty()) << engine << " " << key << ": " << problem;
                lines.add (String (engine) + " | " + key + " | " + String (seed) + " | " + String::toHexString ((juce::int64) digest));
            }

    const auto golden = goldenFile();
    if (std::getenv ("HALVIX_GOLDEN") != nullptr)
    {
        ASSERT_TRUE (golden.getParentDirectory().createDirectory());
        ASSERT_TRUE (golden.replaceWithText (lines.joinIntoString ("\n") + "\n"));
        GTEST_SKIP() << "golden digests written to " << golden.getFullPathName();
    }

    juce::StringArray expected;
    expected.addLines (golden.loadFileAsString().trimEnd());
    ASSERT_EQ (expected.size(), lines.size()) << "missing or stale " << golden.getFullPathName();
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ (lines[i], expected[i]);
}
