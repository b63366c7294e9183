/*
 * Hashes seeded generation output into 64-bit FNV-1a digests and compares the resulting lines
 * against golden files. digestOfNextRun runs one full generation into a scratch folder and hashes
 * the resolved key, the telemetry, and each variation's file bytes and chords. digestOfTable
 * voices and scores every template of an engine's table directly. Each test first primes the
 * cached tables and skips when priming reports they were built earlier in the process. Seeding
 * globalRng before a run or a sequence of runs is what makes the bytes repeat.
 */
#include <gtest/gtest.h>

#include "GenerationEngine.h"
#include "MidiTestSupport.h"
#include "RunDigestSupport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>

// Seeded runs of every engine in both modes, reduced to one digest each: the MIDI bytes,
// file names, template names, scores, chords and telemetry. Any change to what a run
// writes changes a digest. After an intended change, regenerate the golden file with
// HALVIX_GOLDEN=1 and say why in the commit.

using namespace halvix;
using halvix::testing::compareWithGolden;
using halvix::testing::Fnv1a;
using halvix::testing::primeCachedTables;

namespace
{

// The golden file sits under the test source directory, so regenerated digests land beside the
// tests.
juce::File goldenFile()
{
    return juce::File (HALVIX_TEST_SOURCE_DIR).getChildFile ("engine/golden/run_digests.txt");
}

/** The next run from the shared generator as it stands. */
std::uint64_t digestOfNextRun (const String& engine, const String& key, String& problem, int variationCount = 3)
{
    // The scratch folder receives the MIDI files; their bytes are read back below, before it goes
    // out of scope.
    halvix::testing::ScratchFolder scratch;

    GenerationOptions options;
    options.engineId = engine;
    // Zentri runs without quantizing or melody, and every other engine runs with both.
    const bool fixed = engine == "Zentri";
    options.quantize = ! fixed;
    options.melody = ! fixed;
    options.variationCount = variationCount;

    GenerationTelemetry telemetry;
    std::vector<VariationData> results;
    String resolvedKey, error;
    if (! GenerationEngine::generateWithOptions (key, 137, scratch.folder, options, telemetry, results, resolvedKey, error))
    {
        // On failure, problem carries the engine's error and 0 is returned; callers assert problem
        // is empty, so a 0 digest never reaches a golden line.
        problem = error;
        return 0;
    }

    Fnv1a d;
    d.add (resolvedKey);
    // Joining fields with "|" keeps adjacent values from running together in the hash, so "1|23"
    // and "12|3" differ.
    d.add (telemetry.engineModel + "|" + telemetry.bounceProfile + "|" + String (telemetry.bounceProfileIndex) + "|"
           + String (telemetry.bounceProfileCount) + "|" + String (telemetry.templatePoolSize) + "|"
           + String (telemetry.melodyNoteCount) + "|" + String ((int) telemetry.quantized));
    for (const auto& v : results)
    {
        // The score is written to three decimals, so only differences at that precision change the
        // digest.
        d.add (String (v.rank) + "|" + v.templateName + "|" + String (v.emotionalScore, 3) + "|" + v.midiFile.getFileName());
        juce::MemoryBlock bytes;
        // An unreadable file sets problem, yet hashing continues with whatever the block holds, so
        // the caller's assert reports it.
        if (! v.midiFile.loadFileAsData (bytes))
            problem = "unreadable " + v.midiFile.getFullPathName();
        d.add (bytes.getData(), bytes.getSize());
        for (const auto& c : v.chords)
            d.add (c.chordName + "|" + c.midiNotes.joinIntoString (" ") + "|" + String (c.startBeat) + "|"
                   + String (c.durationBeats) + "|" + String (c.velocityMin) + "|" + String (c.velocityMax));
    }
    return d.h;
}

std::uint64_t digestOfRun (const String& engine, const String& key, std::uint32_t seed, String& problem, int variationCount = 3)
{
    // Seeding right before the run makes this digest independent of any earlier draws.
    globalRng().seed (seed);
    return digestOfNextRun (engine, key, problem, variationCount);
}

// Every template of a seeded table, voiced and scored through the public steps: catches a
// change in templates the runs above never pick.
std::uint64_t digestOfTable (const EngineDefinition& engine, bool minor, std::uint32_t seed)
{
    // Seeding before tableFor makes any draws made while the table is built or voiced repeatable.
    globalRng().seed (seed);

    GenerationOptions options;
    options.engineId = engine.name;
    TemplateTable scratch;
    // tableFor returns a reference that may point into scratch, so scratch must outlive the loop
    // below.
    const auto& table = engine.tableFor (minor, options, scratch);

    KeySpec key;
    String resolved, error;
    parseKey (minor ? "F# minor" : "Eb major", key, resolved, error);
    const auto scale = scalePitchClasses (key);

    Fnv1a d;
    for (const auto& [name, plans] : table)
    {
        d.add (name);
        for (const auto& p : plans)
            d.add (String (p.degree) + "|" + p.quality + "|" + String (p.durationBeats) + "|" + String (p.bar) + "|" + p.function + "|" + String (p.inversion));

        const auto renders = renderTemplate (key, scale, plans);
        for (const auto& r : renders)
        {
            d.add (r.name + "|" + String (r.velocityMin) + "|" + String (r.velocityMax) + "|" + String (r.startBeat) + "|" + String (r.bar));
            // Note numbers are hashed as raw int bytes, so the digest also depends on int size and
            // byte order.
            d.add (r.midiNotes.data(), r.midiNotes.size() * sizeof (int));
        }
        d.add (String (emotionalScore (plans, renders), 3));
    }
    return d.h;
}

} // namespace

TEST (RunDigests, SeededTablesVoiceAndScoreTheSame)
{
    if (! primeCachedTables())
        GTEST_SKIP() << "the cached tables were built earlier in this process; run this test on its own";

    juce::StringArray lines;
    // One line for each registered engine, mode and seed.
    for (const auto& engine : engineRegistry())
        for (const bool minor : { false, true })
            for (const std::uint32_t seed : { 1u, 20261212u })
                lines.add (String (engine.name) + " | " + (minor ? "minor" : "major") + " | " + String (seed) + " | "
                           + String::toHexString ((juce::int64) digestOfTable (engine, minor, seed)));

    compareWithGolden (juce::File (HALVIX_TEST_SOURCE_DIR).getChildFile ("engine/golden/table_digests.txt"), lines);
}

TEST (RunDigests, SeededRunsWriteTheSameBytes)
{
    if (! primeCachedTables())
        GTEST_SKIP() << "the cached tables were built earlier in this process; run this test on its own";

    const char* engines[] = { "Zentri", "Orvell", "Brisko", "Tandu" };
    const char* keys[] = { "C major", "F# minor", "Eb major", "A minor" };
    const std::uint32_t seeds[] = { 1u, 20261212u };

    juce::StringArray lines;
    for (auto* engine : engines)
        for (auto* key : keys)
            for (auto seed : seeds)
            {
                String problem;
                // Each run is reseeded, so these lines do not depend on their order.
                const auto digest = digestOfRun (engine, key, seed, problem);
                ASSERT_TRUE (problem.isEmpty()) << engine << " " << key << ": " << problem;
                lines.add (String (engine) + " | " + key + " | " + String (seed) + " | " + String::toHexString ((juce::int64) digest));
            }

    // Every template written, in ranking order after the lottery's picks: the whole ranking.
    for (auto* engine : { "Zentri", "Orvell" })
    {
        String problem;
        // A variation count of 0 makes the run write every template.
        const auto digest = digestOfRun (engine, "A minor", 7u, problem, 0);
        ASSERT_TRUE (problem.isEmpty()) << engine << ": " << problem;
        lines.add (String (engine) + " | A minor | 7 | all | " + String::toHexString ((juce::int64) digest));
    }

    compareWithGolden (goldenFile(), lines);
}

TEST (RunDigests, RunsInARowWriteTheSameBytes)
{
    if (! primeCachedTables())
        GTEST_SKIP() << "the cached tables were built earlier in this process; run this test on its own";

    // One seed, then runs one after another as a session of clicks makes them: each run
    // goes on from the generator the last one left, also after draws made outside a run.
    struct Step
    {
        const char* engine;
        const char* key;
        bool drawBefore;
    };
    const Step steps[] = {
        { "Tandu", "A minor", false },
        { "Tandu", "C major", false },
        { "Brisko", "F# minor", false },
        { "Tandu", "Eb major", true },
        { "Zentri", "C major", false },
        { "Tandu", "A minor", true },
        { "Orvell", "A minor", false },
        { "Tandu", "F# minor", false },
    };

    // Seeded once and never again, so each digest depends on every step before it; reordering the
    // steps changes every later line.
    globalRng().seed (20261212u);
    juce::StringArray lines;
    for (const auto& step : steps)
    {
        if (step.drawBefore)
            globalRng()();

        String problem;
        const auto digest = digestOfNextRun (step.engine, step.key, problem);
        ASSERT_TRUE (problem.isEmpty()) << step.engine << " " << step.key << ": " << problem;
        lines.add (String (step.engine) + " | " + step.key + " | " + (step.drawBefore ? "after a draw" : "next") + " | "
                   + String::toHexString ((juce::int64) digest));
    }

    compareWithGolden (juce::File (HALVIX_TEST_SOURCE_DIR).getChildFile ("engine/golden/run_sequence_digests.txt"), lines);
}
