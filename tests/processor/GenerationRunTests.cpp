/*
 * Tests generateTop3 end to end against a temporary home. They check where a successful run puts
 * its files: the run folder, the rank-named copies, the all_midis archive, halvix_latest.mid and
 * the state file. They also cover how the vibe text picks an engine, how typed key spellings map
 * to folder slugs, that failed runs change nothing, and that the state blob round-trips. The
 * helpers in the anonymous namespace list folders in a stable order and rebuild the expected
 * status line. Snapshot records what a failing run must leave alone, so each test can take one
 * before the failing call and compare it afterwards.
 */
#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <regex>

using namespace halvix;

namespace
{
// Lists only the direct children, files and folders alike. They are sorted case-sensitively so
// comparisons don't depend on the order the file system returns entries in.
juce::StringArray childNames (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
        names.add (f.getFileName());

    names.sort (false);
    return names;
}

// Leaves out the archive folder and any dot-named folder, so the hidden ".halvix_tmp" working
// folder is never counted as a finished run.
juce::Array<juce::File> runFolders (const juce::File& exportRoot)
{
    juce::Array<juce::File> folders;
    for (const auto& f : exportRoot.findChildFiles (juce::File::findDirectories, false))
        if (f.getFileName() != "all_midis" && ! f.getFileName().startsWith ("."))
            folders.add (f);

    return folders;
}

// Rebuilds the status line from the processor's own telemetry. The bounce index is shown 1-based,
// so index 0 of 4 profiles prints "(1/4)". Complexity 58 and Tension 52 are fixed text here, so
// any test using this helper expects exactly those values.
juce::String expectedStatus (const HalvixAudioProcessor& p, const juce::String& vibe)
{
    const auto& t = p.lastTelemetry;
    return "Done | Key " + p.lastKey + " | Engine " + t.engineModel + " | Bounce " + t.bounceProfile
           + " (" + juce::String (t.bounceProfileIndex + 1) + "/" + juce::String (t.bounceProfileCount) + ")"
           + " | Pool " + juce::String (t.templatePoolSize)
           + " | Melody " + (t.melodyAdded ? "On " + juce::String (t.melodyNoteCount) + " notes" : juce::String ("Off"))
           + " | Complexity 58 | Tension 52 | Vibe " + vibe + " | Total runs " + juce::String (p.totalGenerations);
}

/** Everything a failed run must leave alone. */
struct Snapshot
{
    // Captures the state file and halvix_latest.mid as text at construction time. It also records
    // the MIDI paths of the last variations so the run that follows can be checked against them.
    explicit Snapshot (const HalvixAudioProcessor& p)
        : state (p.stateFile.loadFileAsString())
        , latest (p.exportRoot.getChildFile ("halvix_latest.mid").loadFileAsString())
        , total (p.totalGenerations)
        , lastKey (p.lastKey)
        , lastRunFolder (p.lastRunFolder)
        , lastMidiFiles ([&]
                         {
                juce::StringArray paths;
                for (const auto& v : p.lastVariations)
                    paths.add (v.midiFile.getFullPathName());
                return paths; }())
    {
    }

    // The engine and telemetry are deliberately not compared. A failed run may still switch the
    // active engine, as the summary-failure test shows.
    void expectUnchangedIn (const HalvixAudioProcessor& p) const
    {
        EXPECT_EQ (p.stateFile.loadFileAsString(), state);
        EXPECT_EQ (p.exportRoot.getChildFile ("halvix_latest.mid").loadFileAsString(), latest);
        EXPECT_EQ (p.totalGenerations, total);
        EXPECT_EQ (p.lastKey, lastKey);
        EXPECT_EQ (p.lastRunFolder, lastRunFolder);

        juce::StringArray paths;
        for (const auto& v : p.lastVariations)
            paths.add (v.midiFile.getFullPathName());
        EXPECT_EQ (paths, lastMidiFiles);
    }

    juce::String state, latest;
    int total;
    juce::String lastKey;
    juce::File lastRunFolder;
    juce::StringArray lastMidiFiles;
};
} // namespace

TEST (Slugify, MakesFileNameFragments)
{
    // Each separator character becomes its own underscore, with no collapsing: "Rose (Late) Neo"
    // gives "rose__late__neo" from space plus parenthesis. Leading and trailing underscores are
    // trimmed, '#' is dropped and '-' is kept. When nothing remains, the result is "item".
    const std::pair<const char*, const char*> cases[] = {
        { "C# minor", "c_minor" },
        { "C minor", "c_minor" },
        { "Cloud Window", "cloud_window" },
        { "Bb major", "bb_major" },
        { "Rose (Late) Neo", "rose__late__neo" },
        { "Brisko MINOR 00042 - Sad Hopeful", "brisko_minor_00042_-_sad_hopeful" },
        { "a/b\\c:d;e,f.g|h+i(j)k[l]m{n}o", "a_b_c_d_e_f_g_h_i_j_k_l_m_n_o" },
        { "__Edge__", "edge" },
        { "..", "item" },
        { "#", "item" },
        { "", "item" },
    };

    for (const auto& [text, slug] : cases)
        EXPECT_EQ (slugify (text), slug) << text;

    EXPECT_EQ (slugify (juce::String::fromUTF8 ("Caf\xc3\xa9 F\xe2\x99\xaf Tr\xc3\xa4umerei")), "caf_f_trumerei");
}

TEST (GenerationRun, ASuccessfulRunFilesEverythingUnderItsNames)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());
    juce::String error;

    // "Emotional" names no engine, so the run uses the default active engine, Brisko.
    ASSERT_TRUE (processor.generateTop3 ("C# minor", false, 120, "Emotional", error)) << error;

    // Run folder: time, milliseconds, random part, slug of the key asked for, sharp kept.
    const auto folder = processor.lastRunFolder;
    ASSERT_EQ (runFolders (home.exports()), juce::Array<juce::File> ({ folder }));
    EXPECT_EQ (folder.getParentDirectory(), home.exports());
    // The pattern is 8 date digits, 6 time digits, 3 millisecond digits and 3 random digits, then
    // the key slug. The folder name uses "cs" for the sharp, whereas slugify on the raw text drops
    // '#' and gives "c_minor".
    EXPECT_TRUE (std::regex_match (folder.getFileName().toStdString(), std::regex (R"(\d{8}_\d{6}_\d{3}_\d{3}_cs_minor)"))) << folder.getFileName();

    EXPECT_EQ (processor.lastKey, "C# minor");
    EXPECT_EQ (processor.activeEngineModel, "Brisko");
    EXPECT_EQ (processor.lastTelemetry.engineModel, "Brisko");
    EXPECT_EQ (processor.totalGenerations, 1);
    EXPECT_EQ (processor.lastStatus, expectedStatus (processor, "Emotional"));
    EXPECT_TRUE (processor.lastStatus.startsWith ("Done | Key C# minor | Engine Brisko | Bounce "));
    EXPECT_TRUE (processor.lastStatus.endsWith (" | Complexity 58 | Tension 52 | Vibe Emotional | Total runs 1"));

    ASSERT_EQ (processor.lastVariations.size(), 3u);
    juce::StringArray expectedArchive;
    const auto summary = juce::JSON::parse (folder.getChildFile ("progressions.json"));
    ASSERT_EQ (summary["variations_ranked"].size(), 3);
    EXPECT_EQ (summary["key"].toString(), "C# minor");

    for (size_t i = 0; i < processor.lastVariations.size(); ++i)
    {
        const auto& v = processor.lastVariations[i];
        const auto rankName = "rank_" + juce::String (v.rank) + "_" + slugify (v.templateName) + ".mid";
        EXPECT_EQ (v.rank, (int) i + 1);
        EXPECT_EQ (v.midiFile, folder.getChildFile (rankName));
        EXPECT_TRUE (v.midiFile.existsAsFile());
        EXPECT_GT (v.midiFile.getSize(), 14);
        EXPECT_EQ (summary["variations_ranked"][(int) i]["midi_file"].toString(), v.midiFile.getFullPathName());

        // The archive name is the run folder name plus "_cs_minor_" plus the rank name. Because
        // the folder name already ends in the slug, the slug appears twice, which keeps archive
        // names from different runs apart.
        const auto archived = home.exports().getChildFile ("all_midis").getChildFile (folder.getFileName() + "_cs_minor_" + rankName);
        EXPECT_TRUE (archived.hasIdenticalContentTo (v.midiFile)) << archived.getFileName();
        expectedArchive.add (archived.getFileName());
    }

    // The engine's own files stay beside the rank-named copies.
    const auto names = childNames (folder);
    // The 7 entries are 3 rank copies, 3 files written by the engine itself, and
    // progressions.json.
    EXPECT_EQ (names.size(), 7);
    EXPECT_TRUE (names.contains ("progressions.json"));
    for (const auto& name : names)
    {
        if (! name.startsWith ("rank_") && name != "progressions.json")
        {
            // The engine's own files are named from the key slug and the lowercased engine name.
            EXPECT_TRUE (name.startsWith ("cs_minor_brisko_")) << name;
        }
    }

    expectedArchive.sort (false);
    EXPECT_EQ (childNames (home.exports().getChildFile ("all_midis")), expectedArchive);
    EXPECT_TRUE (home.exports().getChildFile ("halvix_latest.mid").hasIdenticalContentTo (processor.lastVariations[0].midiFile));
    // The state file on disk holds only the counter, the engine and the theme index. The last key
    // appears only in the host's state blob, checked below.
    EXPECT_EQ (home.stateFile().loadFileAsString(), R"({"total_generations": 1, "active_engine_model": "Brisko", "theme_accent_index": 0})");

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    EXPECT_TRUE (blob.toString().startsWith (R"({"total_generations": 1, "last_key": "C# minor", "active_engine_model": "Brisko", )")) << blob.toString();
}

TEST (GenerationRun, AVibeNamingAnEngineSelectsItAndIsSaved)
{
    test::ScopedTemporaryHome home;
    {
        HalvixAudioProcessor processor (home.location());
        juce::String error;

        // The vibe is matched to an engine name after trimming and ignoring case. The status line,
        // however, keeps the vibe text exactly as typed.
        ASSERT_TRUE (processor.generateTop3 ("Eb major", false, 90, "  zentri  ", error)) << error;
        EXPECT_EQ (processor.activeEngineModel, "Zentri");
        // These expectations pin Zentri's output: the "Classic Locked" bounce profile, no
        // quantizing, and no melody.
        EXPECT_EQ (processor.lastTelemetry.bounceProfile, "Classic Locked");
        EXPECT_FALSE (processor.lastTelemetry.quantized);
        EXPECT_TRUE (processor.lastStatus.contains (" | Melody Off | "));
        EXPECT_TRUE (processor.lastStatus.contains (" | Vibe   zentri   | Total runs 1")); // untrimmed
        EXPECT_TRUE (processor.lastRunFolder.getFileName().endsWith ("_eb_major"));
        EXPECT_TRUE (home.stateFile().loadFileAsString().contains (R"("active_engine_model": "Zentri")"));

        // "Emotional" names no engine, so the run stays with the one just chosen.
        ASSERT_TRUE (processor.generateTop3 ("A minor", false, 90, "Emotional", error)) << error;
        EXPECT_EQ (processor.lastTelemetry.engineModel, "Zentri");
        EXPECT_EQ (processor.totalGenerations, 2);
    }

    const HalvixAudioProcessor restarted (home.location());
    EXPECT_EQ (restarted.activeEngineModel, "Zentri");
    EXPECT_EQ (restarted.totalGenerations, 2);
}

TEST (GenerationRun, TypedSpellingsOfAKeyFileUnderItsResolvedSlug)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());
    // Setting the engine directly fixes it for every case below, whatever the vibe says.
    processor.activeEngineModel = "Zentri";

    const std::pair<const char*, const char*> cases[] = {
        { "c#m", "cs_minor" },
        { "C#m", "cs_minor" },
        { "C# minor", "cs_minor" },
        { "C minor", "c_minor" },
        { "F#m", "fs_minor" },
        { "F# major", "fs_major" },
        { "Bb major", "bb_major" },
    };

    for (const auto& [typed, slug] : cases)
    {
        juce::String error;
        ASSERT_TRUE (processor.generateTop3 (typed, false, 120, "Emotional", error)) << error;
        const auto folderName = processor.lastRunFolder.getFileName();
        EXPECT_TRUE (folderName.endsWith (juce::String ("_") + slug)) << typed << ": " << folderName;

        for (const auto& v : processor.lastVariations)
        {
            // Archive names use the resolved slug, not the typed text, so "c#m" and "C# minor"
            // produce the same kind of name.
            const auto archived = processor.allMidisDir.getChildFile (folderName + "_" + slug + "_" + v.midiFile.getFileName());
            EXPECT_TRUE (archived.existsAsFile()) << typed << ": " << archived.getFileName();
        }
    }
}

TEST (GenerationRun, RunsInTheSameSecondGetTheirOwnFolders)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());
    processor.activeEngineModel = "Zentri";
    juce::String error;

    juce::StringArray folders;
    for (int i = 0; i < 3; ++i)
    {
        // A random key ignores the key text, even an empty one.
        ASSERT_TRUE (processor.generateTop3 ({}, true, 120, "Emotional", error)) << error;
        folders.addIfNotAlreadyThere (processor.lastRunFolder.getFileName());
        // The expected suffix is derived from the key actually chosen, for example "F# major"
        // becomes "_fs_major".
        EXPECT_TRUE (processor.lastRunFolder.getFileName().endsWith ("_" + processor.lastKey.toLowerCase().replace ("#", "s").replace (" ", "_"))) << processor.lastRunFolder.getFileName();
        EXPECT_EQ (childNames (processor.lastRunFolder).size(), 7);
    }

    EXPECT_EQ (folders.size(), 3);
    EXPECT_EQ (runFolders (home.exports()).size(), 3);
    // Three runs of three ranks give 9 archive files. Distinct folder names keep them from
    // overwriting one another.
    EXPECT_EQ (childNames (home.exports().getChildFile ("all_midis")).size(), 9);
}

TEST (GenerationRun, AnEngineFailureLeavesNoRunFolder)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());
    juce::String error;
    ASSERT_TRUE (processor.generateTop3 ("D major", false, 120, "Orvell", error)) << error;

    const Snapshot before (processor);
    const auto telemetryBefore = processor.lastTelemetry;
    const auto archiveBefore = childNames (processor.allMidisDir);

    // "H" is not a supported key, so the run fails before any file is written. The vibe "Tandu"
    // does not switch the active engine away from Orvell on this failure.
    EXPECT_FALSE (processor.generateTop3 ("H major", false, 120, "Tandu", error));
    EXPECT_EQ (error, "Unsupported key: H");
    EXPECT_EQ (processor.lastStatus, "Generation failed");
    EXPECT_EQ (processor.activeEngineModel, "Orvell");
    EXPECT_EQ (processor.lastTelemetry.engineModel, telemetryBefore.engineModel);
    EXPECT_EQ (processor.lastTelemetry.bounceProfile, telemetryBefore.bounceProfile);
    before.expectUnchangedIn (processor);
    EXPECT_EQ (childNames (processor.allMidisDir), archiveBefore);

    // The run was made in the temporary folder, which it leaves as it found it.
    EXPECT_TRUE (home.exports().findChildFiles (juce::File::findDirectories, false, "*_h_major").isEmpty());
    // No .mid file of the failed run may be left anywhere under the temporary folder.
    EXPECT_TRUE (home.exports().getChildFile (".halvix_tmp").findChildFiles (juce::File::findFiles, true, "*.mid").isEmpty());

    // A key made only of spaces is rejected as empty.
    EXPECT_FALSE (processor.generateTop3 ("   ", false, 120, "Emotional", error));
    EXPECT_EQ (error, "Key is empty.");

    // Failed runs are not counted at the next start either.
    const HalvixAudioProcessor restarted (home.location());
    EXPECT_EQ (restarted.totalGenerations, 1);
}

TEST (GenerationRun, ASummaryWriteFailureLeavesNoFileOfTheRun)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());
    juce::String error;
    ASSERT_TRUE (processor.generateTop3 ("C minor", false, 120, "Orvell", error)) << error;

    juce::int64 largestMidi = 0;
    for (const auto& v : processor.lastVariations)
        largestMidi = juce::jmax (largestMidi, v.midiFile.getSize());

    const auto summarySize = processor.lastRunFolder.getChildFile ("progressions.json").getSize();
    // The limit used below is the midpoint between the largest MIDI file and the summary. This
    // test needs MIDI files clearly smaller than the summary. For example, with MIDI files of 400
    // bytes and a 2000-byte summary the limit is 1200, so the MIDI files fit and the summary
    // doesn't.
    if (largestMidi * 2 >= summarySize)
        GTEST_SKIP() << "MIDI files too large to fail only the summary write";

    const Snapshot before (processor);

    // A disk that fills up after the MIDI files but before the summary.
    bool ok = true;
    {
        // The limit lets every MIDI write succeed but makes the summary write fail, as if the disk
        // filled in between.
        const test::ScopedFileSizeLimit limit ((rlim_t) (largestMidi + summarySize) / 2);
        // Zentri's fixed-rhythm files are smaller than Orvell's.
        ok = processor.generateTop3 ("F# minor", false, 120, "  zentri", error);
    }

    ASSERT_FALSE (ok);
    EXPECT_EQ (error, "Failed to write progressions JSON: No room for a file this large (the file size limit) in " + home.exports().getFullPathName());
    EXPECT_EQ (processor.lastStatus, "Generation failed");
    before.expectUnchangedIn (processor);
    // The engine picked by the vibe stays active even though the run itself failed.
    EXPECT_EQ (processor.lastTelemetry.engineModel, "Zentri");
    EXPECT_EQ (processor.activeEngineModel, "Zentri");

    // A run is whole or absent: no folder, no archive copy, no latest copy of it.
    EXPECT_TRUE (home.exports().findChildFiles (juce::File::findDirectories, false, "*_fs_minor").isEmpty());
    EXPECT_TRUE (home.exports().getChildFile ("all_midis").findChildFiles (juce::File::findFiles, false, "*_fs_minor_*").isEmpty());

    const HalvixAudioProcessor restarted (home.location());
    // A restart recounts only the finished runs found on disk, so the failed run adds nothing to
    // the total.
    EXPECT_EQ (restarted.totalGenerations, 1);
}

TEST (GenerationRun, StateBlobRoundTripChangesNothing)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());
    juce::String error;
    ASSERT_TRUE (processor.generateTop3 ("G major", false, 120, "Tandu", error)) << error;

    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    const auto stateBefore = home.stateFile().loadFileAsString();

    // The blob is fed straight back in. Loading it must neither change the fields nor rewrite the
    // state file differently.
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_EQ (processor.totalGenerations, 1);
    EXPECT_EQ (processor.lastKey, "G major");
    EXPECT_EQ (processor.activeEngineModel, "Tandu");
    EXPECT_EQ (home.stateFile().loadFileAsString(), stateBefore);

    juce::MemoryBlock again;
    processor.getStateInformation (again);
    // A second blob taken after the reload must be byte-identical to the first, so a host that
    // saves and restores repeatedly sees no drift.
    EXPECT_EQ (again, blob);
}
