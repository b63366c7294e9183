// The state blob a host saves with its project: what the window showed comes back, the
// shared state file's values stay, and no blob at all can do harm.

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <unistd.h>

using namespace halvix;

namespace
{
// Returns the blob a host would store, as text. Several tests compare it byte for byte, so member
// order matters.
juce::String blobOf (HalvixAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block.toString();
}

// Hands the text back as the raw UTF-8 bytes a host would pass, without the terminating null.
void restore (HalvixAudioProcessor& processor, const juce::String& text)
{
    processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
}

/** A real run, shown in the window with the key box, tempo and switch set by hand. */
void makeRunAndShowIt (HalvixAudioProcessor& processor)
{
    juce::String error;
    // A real generation, so the cards point at MIDI files that exist in the export folder; restore
    // only keeps cards whose files are there.
    ASSERT_TRUE (processor.generateTop3 ("F# minor", false, 97, "Emotional", error)) << error;

    // Holds stateLock while writing session, as every test here does when reading it. An ASSERT
    // failure in this void helper returns from the helper only, not from the test.
    const juce::ScopedLock lock (processor.stateLock);
    ASSERT_EQ (processor.lastVariations.size(), 3u);
    for (size_t k = 0; k < 3; ++k)
        processor.session.cards[k] = processor.lastVariations[k];
    processor.session.key = "F# minor";
    processor.session.bpm = 97;
    processor.session.randomKey = false;
}

// Compares the fields a restored card must keep; emotional score and start beat are not compared.
void expectSameCard (const std::optional<VariationData>& actual, const VariationData& expected)
{
    // An empty optional is how a card that could not be restored is shown.
    ASSERT_TRUE (actual.has_value()) << "card " << expected.rank << " is a placeholder";
    EXPECT_EQ (actual->rank, expected.rank);
    EXPECT_EQ (actual->templateName, expected.templateName);
    EXPECT_EQ (actual->midiFile, expected.midiFile);
    ASSERT_EQ (actual->chords.size(), expected.chords.size());
    for (size_t c = 0; c < expected.chords.size(); ++c)
    {
        EXPECT_EQ (actual->chords[c].chordName, expected.chords[c].chordName);
        EXPECT_EQ (actual->chords[c].midiNotes, expected.chords[c].midiNotes);
        EXPECT_DOUBLE_EQ (actual->chords[c].durationBeats, expected.chords[c].durationBeats);
        EXPECT_EQ (actual->chords[c].velocityMin, expected.chords[c].velocityMin);
        EXPECT_EQ (actual->chords[c].velocityMax, expected.chords[c].velocityMax);
    }
}

// The view before any accepted restore: C# minor, the default tempo, random key on and all three
// cards empty. Tests call it after makeRunAndShowIt to prove that a rejected blob resets the view
// instead of leaving the shown run.
void expectDefaultView (HalvixAudioProcessor& processor)
{
    const juce::ScopedLock lock (processor.stateLock);
    EXPECT_EQ (processor.session.key, "C# minor");
    EXPECT_EQ (processor.session.bpm, kDefaultBpm);
    EXPECT_TRUE (processor.session.randomKey);
    for (const auto& card : processor.session.cards)
        EXPECT_FALSE (card.has_value());
}
} // namespace

// The blob lists the members shared with the state file before the view members, and holds an
// empty variations array when no card is shown.
TEST (SessionState, AFirstStartSavesTheOlderMembersFirstAndTheDefaultView)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());

    // The exact text pins the fresh defaults: an empty last key, engine Brisko, and tempo 148,
    // which must equal kDefaultBpm for expectDefaultView to agree.
    EXPECT_EQ (blobOf (processor), R"({"total_generations": 0, "last_key": "", "active_engine_model": "Brisko", )"
                                   R"("key": "C# minor", "bpm": 148, "random_key": true, "variations": []})");
    expectDefaultView (processor);
}

TEST (SessionState, ANewInstanceRestoresTheCardsKeyTempoAndSwitch)
{
    test::ScopedTemporaryHome home;
    juce::String saved;
    std::vector<VariationData> shown;
    {
        HalvixAudioProcessor first (home.location());
        makeRunAndShowIt (first);
        saved = blobOf (first);
        shown = first.lastVariations;
    }

    HalvixAudioProcessor second (home.location());
    // Read before restoring, so the check counts only this restore and not anything the
    // constructor did.
    const auto restoresBefore = second.sessionRestores.load();
    restore (second, saved);

    // One accepted blob adds exactly one to the restore counter.
    EXPECT_EQ (second.sessionRestores.load(), restoresBefore + 1);
    {
        const juce::ScopedLock lock (second.stateLock);
        EXPECT_EQ (second.session.key, "F# minor");
        EXPECT_EQ (second.session.bpm, 97);
        EXPECT_FALSE (second.session.randomKey);
        for (size_t k = 0; k < 3; ++k)
            expectSameCard (second.session.cards[k], shown[k]);
        // A full restore with every card found gives the plain note with no count of missing
        // files.
        EXPECT_EQ (second.session.restoredNote, "Last run of this project restored");
        // Restoring the view's key also sets lastKey.
        EXPECT_EQ (second.lastKey, "F# minor");
    }

    // Saved again, the project holds the same bytes.
    EXPECT_EQ (blobOf (second), saved);
}

// Members the shared state file owns come from that file, not from the blob. The blob's counter,
// engine, accent and background image are all ignored, and restoring writes nothing to the state
// file.
TEST (SessionState, TheCounterEngineAndThemeStayWhatTheStateFileSays)
{
    test::ScopedTemporaryHome home;
    juce::String saved;
    {
        HalvixAudioProcessor first (home.location());
        makeRunAndShowIt (first);
        saved = blobOf (first);
    }

    // Since the project was saved, other instances made runs and changed the shared state.
    home.stateFile().replaceWithText (R"({"total_generations": 7, "active_engine_model": "Tandu", "theme_accent_index": 4})");
    // Constructed after the state file is rewritten, so the processor starts from the values 7,
    // Tandu and 4.
    HalvixAudioProcessor second (home.location());
    const auto stateFileBefore = home.stateFile().loadFileAsString();

    // The saved blob holds total_generations 1 after one run. Raising it and switching the engine
    // makes a stale copy that must lose to the state file.
    auto stale = saved.replace (R"("total_generations": 1)", R"("total_generations": 900)")
                     .replace (R"("active_engine_model": "Brisko")", R"("active_engine_model": "Zentri")");
    // Appends theme members before the closing brace, members the saved blob never carries, to
    // show the processor does not take them.
    stale = stale.upToLastOccurrenceOf ("}", false, false) + R"(, "theme_accent_index": 2, "theme_bg_image": "/etc/hostname"})";
    restore (second, stale);

    EXPECT_EQ (second.totalGenerations, 7);
    EXPECT_EQ (second.activeEngineModel, "Tandu");
    EXPECT_EQ (second.themeAccentIndex, 4);
    // The background image path from the blob is dropped, so the field stays empty.
    EXPECT_TRUE (second.themeBgImage.isEmpty());
    EXPECT_EQ (home.stateFile().loadFileAsString(), stateFileBefore);
    // The next save reports the state file's counter and engine together with the restored key.
    EXPECT_TRUE (blobOf (second).startsWith (R"({"total_generations": 7, "last_key": "F# minor", "active_engine_model": "Tandu", )"));
}

TEST (SessionState, ACardWhoseFileIsGoneStaysAPlaceholderInItsPlace)
{
    test::ScopedTemporaryHome home;
    juce::String saved;
    std::vector<VariationData> shown;
    {
        HalvixAudioProcessor first (home.location());
        makeRunAndShowIt (first);
        saved = blobOf (first);
        shown = first.lastVariations;
    }
    // Deleting the second card's MIDI file after saving makes that one card unrestorable while the
    // other two stay valid.
    ASSERT_TRUE (shown[1].midiFile.deleteFile());

    HalvixAudioProcessor second (home.location());
    restore (second, saved);
    {
        const juce::ScopedLock lock (second.stateLock);
        expectSameCard (second.session.cards[0], shown[0]);
        EXPECT_FALSE (second.session.cards[1].has_value());
        expectSameCard (second.session.cards[2], shown[2]);
        // The note counts the cards whose files are missing, here one, in the singular.
        EXPECT_EQ (second.session.restoredNote, "Last run of this project restored; 1 MIDI file is no longer in the export folder");
    }

    // Saved again and restored, card 3 keeps its place after the placeholder.
    const auto again = blobOf (second);
    // A placeholder is saved as null in its slot, so the third card is not moved into the second
    // place.
    EXPECT_TRUE (again.contains (R"("variations": [{)") && again.contains ("}, null, {")) << again;
    HalvixAudioProcessor third (home.location());
    restore (third, again);
    const juce::ScopedLock lock (third.stateLock);
    EXPECT_FALSE (third.session.cards[1].has_value());
    expectSameCard (third.session.cards[2], shown[2]);
}

// One case of the parameterised test below: its name, a piece of text found in card 1 of a real
// blob, and its replacement. The tokens @CARD1@, @OUTSIDE@, @LINK@, @EXPORTS@ and @HUGE@ are
// expanded in the test body.
struct HostileCard
{
    const char* name;
    const char* from; // text in card 1 of a real blob
    const char* to; // what it becomes; "@OUTSIDE@" is a MIDI file outside the export folder
};

class SessionStateHostileCard : public testing::TestWithParam<HostileCard>
{
};

TEST_P (SessionStateHostileCard, LeavesThatCardAPlaceholderAndTheOthersShown)
{
    test::ScopedTemporaryHome home;
    juce::String saved;
    std::vector<VariationData> shown;
    {
        HalvixAudioProcessor first (home.location());
        makeRunAndShowIt (first);
        saved = blobOf (first);
        shown = first.lastVariations;
    }

    // A real MIDI file of this run, copied beside the export folder and linked from inside it.
    const auto outside = home.dir().getChildFile ("elsewhere.mid");
    // The copy is a valid MIDI file, so a card pointing at it can fail only because of where it
    // lives.
    ASSERT_TRUE (shown[0].midiFile.copyFileTo (outside));
    const auto link = home.exports().getChildFile ("link.mid");
    // A symbolic link inside the export folder whose target is outside it.
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    const auto& c = GetParam();
    // Card 1 spans from the opening of the variations array up to the text that closes its chords
    // and opens rank 2. Replacing only inside that span leaves cards 2 and 3 intact.
    const auto card1Start = saved.indexOf (R"("variations": [)");
    const auto card2Start = saved.indexOf (card1Start, R"(}]}, {"rank": 2)");
    ASSERT_GT (card1Start, 0);
    ASSERT_GT (card2Start, card1Start);

    // @HUGE@ becomes 300 x characters.
    const auto to = juce::String (c.to).replace ("@OUTSIDE@", outside.getFullPathName()).replace ("@LINK@", link.getFullPathName()).replace ("@EXPORTS@", home.exports().getFullPathName()).replace ("@HUGE@", juce::String::repeatedString ("x", 300));
    auto from = juce::String (c.from).replace ("@CARD1@", shown[0].midiFile.getFullPathName());
    const auto card1 = saved.substring (card1Start, card2Start);
    // Guards the case itself: if the blob's text changed, the replace would do nothing and the
    // test would pass for the wrong reason.
    ASSERT_TRUE (card1.contains (from)) << from;
    const auto hostile = saved.substring (0, card1Start) + card1.replace (from, to) + saved.substring (card2Start);

    HalvixAudioProcessor second (home.location());
    restore (second, hostile);

    const juce::ScopedLock lock (second.stateLock);
    // Only the altered card becomes a placeholder; the other two cards and the tempo are still
    // restored.
    EXPECT_FALSE (second.session.cards[0].has_value()) << hostile;
    expectSameCard (second.session.cards[1], shown[1]);
    expectSameCard (second.session.cards[2], shown[2]);
    EXPECT_EQ (second.session.bpm, 97);
}

// Each case breaks card 1 in one way: a MIDI path that leaves the export folder directly, through
// a link or through "..", a relative path, the folder itself, or a path of another type. Others
// give rank 4 or a rank as text, a 300-character template name, notes, duration or velocities of
// the wrong type or range, or no chords. Cases that insert a value keep the old one under "was",
// so the JSON stays valid. The last lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P (
    Cases,
    SessionStateHostileCard,
    testing::Values (
        HostileCard { "PathOutsideTheExportFolder", "\"midi_file\": \"@CARD1@\"", "\"midi_file\": \"@OUTSIDE@\"" },
        HostileCard { "LinkLeadingOutOfIt", "\"midi_file\": \"@CARD1@\"", "\"midi_file\": \"@LINK@\"" },
        HostileCard { "DotDotLeadingOutOfIt", "\"midi_file\": \"@CARD1@\"", "\"midi_file\": \"@EXPORTS@/../elsewhere.mid\"" },
        HostileCard { "RelativePath", "\"midi_file\": \"@CARD1@\"", "\"midi_file\": \"elsewhere.mid\"" },
        HostileCard { "TheExportFolderItself", "\"midi_file\": \"@CARD1@\"", "\"midi_file\": \"@EXPORTS@\"" },
        HostileCard { "PathOfAnotherType", "\"midi_file\": \"@CARD1@\"", "\"midi_file\": [\"@CARD1@\"]" },
        HostileCard { "RankOutOfRange", "\"rank\": 1", "\"rank\": 4" },
        HostileCard { "RankAsText", "\"rank\": 1", "\"rank\": \"1\"" },
        HostileCard { "TemplateNameHuge", "\"template\": ", "\"template\": \"@HUGE@\", \"was\": " },
        HostileCard { "NotesOfAnotherType", "\"midi_notes\": [\"", "\"midi_notes\": [60, \"" },
        HostileCard { "DurationAsText", "\"duration_beats\": ", "\"duration_beats\": \"4\", \"was\": " },
        HostileCard { "DurationHuge", "\"duration_beats\": ", "\"duration_beats\": 1e308, \"was\": " },
        HostileCard { "VelocityOutOfRange", "\"velocity_range\": [", "\"velocity_range\": [300, 0], \"was\": [" },
        HostileCard { "ChordsMissing", "\"chords\": ", "\"notchords\": " }),
    [] (const testing::TestParamInfo<HostileCard>& info)
    { return std::string (info.param.name); });

// Each malformed blob must reset the view to the defaults, even right after a run was shown,
// without crashing.
TEST (SessionState, BlobsThatAreNotOursLeavePlaceholdersAndNeverCrash)
{
    test::ScopedTemporaryHome home;
    juce::String saved;
    {
        HalvixAudioProcessor first (home.location());
        makeRunAndShowIt (first);
        saved = blobOf (first);
    }

    HalvixAudioProcessor processor (home.location());

    // 200000 nested brackets, to exercise how deep the parser recurses.
    const std::string deep (200000, '[');
    // A valid blob padded with 2 << 20 = 2097152 bytes of text.
    const auto huge = saved.upToLastOccurrenceOf ("}", false, false) + ", \"padding\": \"" + juce::String::repeatedString ("x", 2 << 20) + "\"}";

    const std::vector<std::pair<const char*, juce::String>> cases {
        { "empty", {} },
        { "not JSON", "halvix" },
        { "an array", "[1, 2, 3]" },
        { "cut off", saved.substring (0, saved.length() / 2) },
        { "nested deep", juce::String (deep) },
        { "larger than any blob of ours", huge },
        { "members of other types", R"({"key": 5, "bpm": "120", "random_key": 0, "variations": {"rank": 1}})" },
        { "tempo out of range", R"({"bpm": 400, "variations": [null, null, null, null]})" },
    };

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);
        // Showing a run before each case makes a reset visible: a blob that was merely ignored
        // would leave F# minor and the cards in view.
        makeRunAndShowIt (processor);
        restore (processor, text);
        expectDefaultView (processor);
    }

    // Bytes that are not UTF-8 at all, and a pointer with no bytes.
    const unsigned char raw[] = { '{', '"', 'k', 'e', 'y', '"', ':', '"', 0xff, 0xfe, '"', '}' };
    // Bytes 0xff and 0xfe never occur in UTF-8, so the key string cannot be decoded.
    processor.setStateInformation (raw, (int) sizeof (raw));
    expectDefaultView (processor);
    // A null pointer with a size of zero must be handled as an empty blob.
    processor.setStateInformation (nullptr, 0);
    expectDefaultView (processor);
}

// A blob with only the older members restores its last key but shows the default view. The counter
// and engine keep the fresh processor's values, and no restored note is set.
TEST (SessionState, ABlobOfAnOlderVersionRestoresItsKeyAndShowsTheDefaults)
{
    test::ScopedTemporaryHome home;
    HalvixAudioProcessor processor (home.location());

    restore (processor, R"({"total_generations": 12, "last_key": "Bb major", "active_engine_model": "Orvell"})");

    expectDefaultView (processor);
    EXPECT_EQ (processor.lastKey, "Bb major");
    EXPECT_EQ (processor.totalGenerations, 0);
    EXPECT_EQ (processor.activeEngineModel, "Brisko");
    const juce::ScopedLock lock (processor.stateLock);
    EXPECT_TRUE (processor.session.restoredNote.isEmpty());
}
