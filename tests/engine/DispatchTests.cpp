/*
 * Checks two things in GenerationEngine: how free-form engine text is matched to an engine name,
 * and what generateWithOptions reports and writes for each engine. The DispatchRun fixture gives
 * each test its own temporary folder. It also holds output members (telemetry, results, resolved
 * key, error) that every run call refills, so tests reset whatever they compare between calls.
 * Failure tests first load sentinel telemetry, then check that a bad key or an unwritable folder
 * leaves it, the resolved key and the folder unchanged.
 */
#include <gtest/gtest.h>

#include "GenerationEngine.h"

using namespace halvix;

// The table shows the matching rule: surrounding spaces and letter case are ignored, and anything
// may follow a full engine name, but the text must start with one. A name later in the text ("x
// tandu") or a shortened name ("tand") gives an empty id.
TEST (EngineDispatch, NormalizeEngineId)
{
    struct Case
    {
        const char* text;
        const char* id;
    };
    const Case cases[] = {
        { "Zentri", "Zentri" },
        { "  ZENTRI  ", "Zentri" },
        { "zentri-x", "Zentri" },
        { "orvell", "Orvell" },
        { "Orvell engine", "Orvell" },
        { "BRISKO", "Brisko" },
        { "tandu", "Tandu" },
        { "Tandu2", "Tandu" },
        { "something", "" },
        { "", "" },
        { "x tandu", "" },
        { "tand", "" },
    };
    // Streaming the quoted input into the failure message names the row that failed and makes
    // stray spaces visible.
    for (const auto& c : cases)
        EXPECT_EQ (normalizeEngineId (c.text), c.id) << "'" << c.text << "'";
}

namespace
{
// A fresh, empty folder for one test's MIDI files, removed afterwards.
class DispatchRun : public testing::Test
{
protected:
    // createTempFile only picks an unused name in the temp directory; createDirectory then makes
    // the folder, and the ASSERT stops the test if that fails.
    void SetUp() override
    {
        folder = juce::File::createTempFile ("halvix_dispatch");
        ASSERT_TRUE (folder.createDirectory());
    }

    // Removes the folder and everything the engine wrote into it, including subfolders.
    void TearDown() override { folder.deleteRecursively(); }

    // Counts only .mid files directly inside the folder, not in subfolders.
    int midiFileCount() const { return folder.getNumberOfChildFiles (juce::File::findFiles, "*.mid"); }

    // Runs the engine at 120 bpm into the fixture folder. The outputs are the fixture's own
    // members, so they keep the previous run's values until the call overwrites them.
    bool run (const String& engineId, const String& key)
    {
        options.engineId = engineId;
        return GenerationEngine::generateWithOptions (key, 120, folder, options, telemetry, results, resolvedKey, error);
    }

    juce::File folder;
    GenerationOptions options;
    GenerationTelemetry telemetry;
    std::vector<VariationData> results;
    String resolvedKey, error;
};

// Sets every telemetry field to a recognisable value, with both flags true. expectUntouched can
// then tell whether a failed run wrote any of them.
GenerationTelemetry sentinelTelemetry()
{
    GenerationTelemetry t;
    t.engineModel = "untouched";
    t.bounceProfile = "untouched";
    t.bounceProfileIndex = -7;
    t.bounceProfileCount = -7;
    t.templatePoolSize = -7;
    t.quantized = true;
    t.melodyAdded = true;
    t.melodyNoteCount = -7;
    return t;
}

void expectUntouched (const GenerationTelemetry& t)
{
    EXPECT_EQ (t.engineModel, "untouched");
    EXPECT_EQ (t.bounceProfile, "untouched");
    EXPECT_EQ (t.bounceProfileIndex, -7);
    EXPECT_EQ (t.bounceProfileCount, -7);
    EXPECT_EQ (t.templatePoolSize, -7);
    EXPECT_TRUE (t.quantized);
    EXPECT_TRUE (t.melodyAdded);
    EXPECT_EQ (t.melodyNoteCount, -7);
}
} // namespace

// Each row pairs an engine text and key with the expected model, template pool size, bounce
// profile table and file name tag. "something" matches no engine name yet runs as Brisko, and the
// Zentri row has no profile table.
TEST_F (DispatchRun, EveryEngineReportsItsTableProfileAndFiles)
{
    struct Case
    {
        const char* engineId;
        const char* key;
        const char* model;
        int poolSize;
        const std::vector<BounceProfile>* profiles;
        const char* fileTag;
    };
    const Case cases[] = {
        { "orvell", "A minor", "Orvell", 615, &orvellBounceProfiles(), "_orvell_b" },
        { "Orvell", "D major", "Orvell", 1472, &orvellBounceProfiles(), "_orvell_b" },
        { "Brisko", "F#m", "Brisko", 3456, &briskoBounceProfiles(), "_brisko_b" },
        { "brisko pop", "Eb", "Brisko", 3136, &briskoBounceProfiles(), "_brisko_b" },
        { "something", "C major", "Brisko", 3136, &briskoBounceProfiles(), "_brisko_b" },
        { "Tandu", "C major", "Tandu", 190 * 1024, &tanduBounceProfiles(), "_tandu_b" },
        { "TANDU", "c# minor", "Tandu", 203 * 1024, &tanduBounceProfiles(), "_tandu_b" },
        { "Zentri", "G minor", "Zentri", 9, nullptr, "_zentri_rank_" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (String (c.engineId) + " / " + c.key);
        // Deleting the folder itself between rows keeps midiFileCount to this row's files; the
        // engine has to recreate the folder to write into it.
        folder.deleteRecursively();
        telemetry = {};
        // Quantize is requested only for engines that have a bounce profile table.
        options.quantize = c.profiles != nullptr;
        ASSERT_TRUE (run (c.engineId, c.key)) << error;

        EXPECT_EQ (telemetry.engineModel, c.model);
        EXPECT_EQ (telemetry.templatePoolSize, c.poolSize);
        // Three is the variation count under default options.
        ASSERT_EQ (results.size(), 3u);
        EXPECT_EQ (midiFileCount(), 3);

        if (c.profiles != nullptr)
        {
            EXPECT_EQ (telemetry.bounceProfileCount, static_cast<int> (c.profiles->size()));
            ASSERT_TRUE (telemetry.bounceProfileIndex >= 0 && telemetry.bounceProfileIndex < telemetry.bounceProfileCount);
            // The reported name must be the table entry at the reported index, so index and name
            // cannot drift apart.
            EXPECT_EQ (telemetry.bounceProfile, (*c.profiles)[static_cast<size_t> (telemetry.bounceProfileIndex)].name);
            EXPECT_TRUE (telemetry.quantized);
        }
        else
        {
            // Zentri reports one fixed profile, "Classic Locked", as index 0 of 1.
            EXPECT_EQ (telemetry.bounceProfile, "Classic Locked");
            EXPECT_EQ (telemetry.bounceProfileIndex, 0);
            EXPECT_EQ (telemetry.bounceProfileCount, 1);
        }

        // Tandu template names start with the resolved key's mode word in capitals. For example,
        // "c# minor" resolves to "C# minor", which gives the prefix "Tandu MINOR ". For the other
        // engines the prefix is empty, so startsWith always passes.
        const String prefix = String (c.model) == "Tandu" ? "Tandu " + resolvedKey.fromFirstOccurrenceOf (" ", false, false).toUpperCase() + " "
                                                          : String();
        for (size_t r = 0; r < results.size(); ++r)
        {
            // Ranks count from 1 in result order.
            EXPECT_EQ (results[r].rank, static_cast<int> (r) + 1);
            EXPECT_TRUE (results[r].midiFile.existsAsFile());
            EXPECT_EQ (results[r].midiFile.getParentDirectory(), folder);
            EXPECT_TRUE (results[r].midiFile.getFileName().contains (c.fileTag)) << results[r].midiFile.getFileName();
            EXPECT_TRUE (results[r].templateName.startsWith (prefix)) << results[r].templateName;
        }
    }
}

// Zentri reports quantized as false even when quantize is requested. Its file names start with the
// key slug, here cs_minor, taken from the normalised key.
TEST_F (DispatchRun, ZentriIgnoresQuantizeAndTheResolvedKeyIsNormalised)
{
    options.quantize = true;
    ASSERT_TRUE (run ("  ZENTRI  ", String::fromUTF8 ("  c\xe2\x99\xaf   minor "))) << error;
    EXPECT_EQ (resolvedKey, "C# minor");
    EXPECT_EQ (telemetry.engineModel, "Zentri");
    EXPECT_EQ (telemetry.bounceProfile, "Classic Locked");
    EXPECT_FALSE (telemetry.quantized);
    EXPECT_TRUE (results.front().midiFile.getFileName().startsWith ("cs_minor_zentri_rank_1_"));
}

TEST_F (DispatchRun, TanduFileNamesCarryTheProfileIdAndMelodyIsCounted)
{
    ASSERT_TRUE (run ("Tandu", "A minor")) << error;
    // The profile index is zero-padded to four digits, so index 31 would give
    // "a_minor_tandu_b0031_rank_".
    const auto tag = "a_minor_tandu_b" + String (telemetry.bounceProfileIndex).paddedLeft ('0', 4) + "_rank_";
    for (const auto& r : results)
        EXPECT_TRUE (r.midiFile.getFileName().startsWith (tag)) << r.midiFile.getFileName();
    // The flag and the count must agree: the melody is reported as added exactly when at least one
    // melody note was counted.
    EXPECT_EQ (telemetry.melodyAdded, telemetry.melodyNoteCount > 0);
}

// Each bad key is tried against every engine. Parsing must fail before anything engine-specific
// happens, so no file is written and no output changes.
TEST_F (DispatchRun, BadKeyFailsBeforeAnythingIsWritten)
{
    struct Case
    {
        const char* key;
        const char* message;
    };
    const Case cases[] = {
        { "", "Key is empty." },
        { "    ", "Key is empty." },
        { "H minor", "Unsupported key: H" },
        { "x", "Unsupported key: X" },
    };
    for (const auto* engine : { "Zentri", "Orvell", "Brisko", "Tandu" })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (String (engine) + " '" + c.key + "'");
            telemetry = sentinelTelemetry();
            resolvedKey = "unchanged";
            // Each row starts with a non-empty results vector.
            results.assign (1, VariationData {});
            EXPECT_FALSE (run (engine, c.key));
            EXPECT_EQ (error, c.message);
            EXPECT_EQ (resolvedKey, "unchanged");
            expectUntouched (telemetry);
            // Counting files and directories catches a created subfolder as well as a stray file.
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        }
}

TEST_F (DispatchRun, WriteFailureLeavesTelemetryUntouched)
{
    // A plain file where the export folder should be: no MIDI file can be opened.
    const auto blocker = folder.getChildFile ("not_a_folder");
    // The blocker sits inside the fixture folder, so TearDown removes it along with everything
    // else.
    ASSERT_TRUE (blocker.replaceWithText ("x"));

    for (const auto* engine : { "Zentri", "Orvell", "Tandu" })
    {
        SCOPED_TRACE (engine);
        telemetry = sentinelTelemetry();
        options.engineId = engine;
        EXPECT_FALSE (GenerationEngine::generateWithOptions ("E major", 100, blocker, options, telemetry, results, resolvedKey, error));
        EXPECT_TRUE (error.startsWith ("Failed to open MIDI file for writing: ")) << error;
        EXPECT_EQ (resolvedKey, "E major"); // set as soon as the key parsed
        // The failure comes after the key parsed, yet no telemetry field may have been stored by
        // then.
        expectUntouched (telemetry);
    }
}

TEST_F (DispatchRun, AllVariationsOnRequest)
{
    // A count of zero asks for every variation; for Zentri that is nine, the same as its template
    // pool size.
    options.variationCount = 0;
    ASSERT_TRUE (run ("Zentri", "F major")) << error;
    EXPECT_EQ (results.size(), 9u);
    EXPECT_EQ (midiFileCount(), 9);
}
