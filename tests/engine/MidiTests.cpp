/*
 * Checks MIDI file naming, the fixed-rhythm note layout produced by addFixedRhythm, and the files
 * writeVariationMidi produces as an independent reader sees them. Notes are compared as (channel,
 * note, on tick, off tick, velocity) tuples, taken either from a juce::MidiMessageSequence or from
 * the readWithMido dump. A hand-worked note list for one fixed set of chords anchors the tick
 * arithmetic. The writer tests cover the file's frame, tempo capping, overlapping repeats of one
 * pitch, replacing an old file, and open and write errors. Checks placed after
 * HALVIX_SKIP_WITHOUT_MIDO depend on that reader.
 */
#include <gtest/gtest.h>

#include "GenerationEngine.h"
#include "MidiTestSupport.h"

#include <tuple>
#include <unistd.h>

using namespace halvix;
using halvix::testing::readWithMido;
using halvix::testing::ScratchFolder;

namespace
{
// channel, note, on tick, off tick, velocity
using Note = std::tuple<int, int, int, int, int>;

// Builds a ChordRender with a dummy name; only the notes, start, length in beats and velocity
// range vary between tests.
ChordRender chord (std::vector<int> notes, double start, double beats, int velocityMin, int velocityMax)
{
    ChordRender render;
    render.name = "X";
    render.midiNotes = std::move (notes);
    render.startBeat = start;
    render.durationBeats = beats;
    render.velocityMin = velocityMin;
    render.velocityMax = velocityMax;
    return render;
}

// Takes the sequence by value, so updateMatchedPairs links note-offs in a copy and leaves the
// caller's track as it was. Times are rounded to whole ticks, and an unmatched note-on fails the
// test and records -1 as its off tick. Sorting by on tick, channel and note makes the comparison
// independent of event order.
std::vector<Note> notesOf (juce::MidiMessageSequence track)
{
    track.updateMatchedPairs();
    std::vector<Note> notes;
    for (auto* event : track)
    {
        if (! event->message.isNoteOn())
            continue;
        EXPECT_NE (event->noteOffObject, nullptr);
        const auto off = event->noteOffObject != nullptr ? juce::roundToInt (event->noteOffObject->message.getTimeStamp()) : -1;
        notes.emplace_back (event->message.getChannel(),
                            event->message.getNoteNumber(),
                            juce::roundToInt (event->message.getTimeStamp()),
                            off,
                            event->message.getVelocity());
    }
    std::sort (notes.begin(), notes.end(), [] (const Note& a, const Note& b)
               { return std::tie (std::get<2> (a), std::get<0> (a), std::get<1> (a)) < std::tie (std::get<2> (b), std::get<0> (b), std::get<1> (b)); });
    return notes;
}

// Reads the dump's notes array field by field, keeping the dump's order; a dump without that array
// yields an empty list.
std::vector<Note> notesOf (const juce::var& dump)
{
    std::vector<Note> notes;
    if (auto* list = dump["notes"].getArray())
        for (const auto& n : *list)
            notes.emplace_back ((int) n["channel"], (int) n["note"], (int) n["on"], (int) n["off"], (int) n["velocity"]);
    return notes;
}

// Parses a key the test expects to be valid, and reports the parser's error otherwise.
KeySpec keyOf (const char* text)
{
    KeySpec key;
    String resolved, error;
    EXPECT_TRUE (parseKey (text, key, resolved, error)) << error;
    return key;
}

// Chords chosen to exercise the early start inside a bar, the strum, negative times and velocity limits.
std::vector<ChordRender> fixedRhythmChords()
{
    // At 480 ticks per beat the starts are 3840, 2880, 0, 1920 and 6000 ticks. The third chord has
    // zero length and a velocity minimum above its maximum. The fourth chord has no notes, and the
    // last has a velocity range of 0 to 0.
    return {
        chord ({ 40, 55, 70 }, 8.0, 4.0, 70, 92),
        chord ({ 45, 60 }, 6.0, 2.0, 60, 60),
        chord ({ 50, 62 }, 0.0, 0.0, 100, 90),
        chord ({}, 4.0, 4.0, 70, 92),
        chord ({ 64 }, 12.5, 1.0, 0, 0),
    };
}

// Worked out by hand for template index 2.
const std::vector<Note> expectedFixedRhythm {
    { 1, 50, 0, 30, 100 },
    { 1, 62, 2, 32, 100 },
    { 1, 45, 2862, 3806, 60 },
    { 1, 60, 2865, 3808, 60 },
    { 1, 40, 3832, 5738, 92 },
    { 1, 55, 3836, 5740, 76 },
    { 1, 70, 3839, 5742, 83 },
    { 1, 64, 5991, 6450, 1 },
};

// Outcome of one writeVariationMidi call: the success flag, the file it chose and the error text.
struct Written
{
    bool ok = false;
    File file;
    String error;
};

// Writes F major for Zentri with no bounce profile. The melody count starts at -1 and must come
// back as 0, so the writer has to set it on this path.
Written writeFixed (const File& folder, int bpm, const std::vector<ChordRender>& renders, int rank = 1, int templateIndex = 2)
{
    const auto key = keyOf ("F");
    GenerationOptions options;
    options.engineId = "Zentri";
    Written result;
    int melody = -1;
    result.ok = writeVariationMidi (key, scalePitchClasses (key), options, bpm, folder, rank, renders, templateIndex, nullptr, result.file, melody, result.error);
    EXPECT_EQ (melody, 0);
    return result;
}
} // namespace

TEST (MidiFileName, FixedAndBounceNames)
{
    GenerationOptions zentri;
    zentri.engineId = "Zentri";
    GenerationOptions brisko;
    brisko.engineId = "Brisko";
    GenerationOptions tandu;
    tandu.engineId = "Tandu";

    BounceProfile seven;
    seven.id = 7;
    BounceProfile thirtyOne;
    thirtyOne.id = 31;
    BounceProfile large;
    large.id = 12345;

    // Without a profile the name ends in the rank, then the template index plus one padded to
    // three digits. Index 13 gives 014, and 1233 gives 1234, which outgrows the padding.
    EXPECT_EQ (midiFileName (keyOf ("F"), zentri, 2, 13, nullptr), "f_major_zentri_rank_2_014.mid");
    EXPECT_EQ (midiFileName (keyOf ("Bb minor"), zentri, 10, 1233, nullptr), "bb_minor_zentri_rank_10_1234.mid");
    // With a profile the template index is left out and the profile id follows _b. The id is
    // padded to three digits for Brisko and four for Tandu: 7 gives b007, 31 gives b0031, and
    // 12345 keeps all five digits.
    EXPECT_EQ (midiFileName (keyOf ("C# minor"), brisko, 1, 99, &seven), "cs_minor_brisko_b007_rank_1.mid");
    EXPECT_EQ (midiFileName (keyOf ("Am"), tandu, 3, 0, &thirtyOne), "a_minor_tandu_b0031_rank_3.mid");
    EXPECT_EQ (midiFileName (keyOf ("E"), tandu, 1, 0, &large), "e_major_tandu_b12345_rank_1.mid");
}

TEST (FixedRhythm, TickArithmeticStrumAndVelocities)
{
    juce::MidiMessageSequence track;
    addFixedRhythm (track, fixedRhythmChords(), 2);
    EXPECT_EQ (notesOf (track), expectedFixedRhythm);

    // Notes pulled early near the first chord must still not get negative timestamps.
    for (auto* event : track)
        EXPECT_GE (event->message.getTimeStamp(), 0.0);
}

// Two calls with the same chords and template index must give identical notes, so the layout
// depends only on its inputs.
TEST (FixedRhythm, SameChordsGiveTheSameEvents)
{
    juce::MidiMessageSequence first, second;
    addFixedRhythm (first, fixedRhythmChords(), 5);
    addFixedRhythm (second, fixedRhythmChords(), 5);
    EXPECT_EQ (notesOf (first), notesOf (second));
}

TEST (MidiWriter, FrameAndNotesAsAnIndependentReaderSeesThem)
{
    ScratchFolder scratch;
    const auto written = writeFixed (scratch.folder, 120, fixedRhythmChords(), 2, 13);
    ASSERT_TRUE (written.ok) << written.error;
    // Rank 2 and template index 13 give the 014 name worked out in MidiFileName.
    EXPECT_EQ (written.file, scratch.folder.getChildFile ("f_major_zentri_rank_2_014.mid"));

    HALVIX_SKIP_WITHOUT_MIDO();

    String problem;
    const auto dump = readWithMido (written.file, problem);
    ASSERT_TRUE (dump.isObject()) << problem;

    // The file must be format 1 with 480 ticks per beat and two tracks. Track 0 holds the tempo,
    // time signature and program change but no notes, and no note may hang or end without a start.
    EXPECT_EQ ((int) dump["format"], 1);
    EXPECT_EQ ((int) dump["ticks_per_beat"], 480);
    ASSERT_EQ (dump["tracks"].size(), 2);
    EXPECT_EQ ((int) dump["tracks"][0]["notes"], 0);
    EXPECT_EQ ((int) dump["hanging"], 0);
    EXPECT_EQ ((int) dump["stray_offs"], 0);

    ASSERT_EQ (dump["tempos"].size(), 1);
    EXPECT_EQ ((int) dump["tempos"][0]["track"], 0);
    EXPECT_EQ ((int) dump["tempos"][0]["tick"], 0);
    // At 120 bpm a beat lasts 60,000,000 / 120 = 500,000 microseconds.
    EXPECT_EQ ((int) dump["tempos"][0]["micros"], 500000);

    ASSERT_EQ (dump["time_signatures"].size(), 1);
    const auto& metre = dump["time_signatures"][0];
    EXPECT_EQ ((int) metre["track"], 0);
    EXPECT_EQ ((int) metre["numerator"], 4);
    EXPECT_EQ ((int) metre["denominator"], 4);
    EXPECT_EQ ((int) metre["clocks_per_click"], 1);
    EXPECT_EQ ((int) metre["notated_32nds"], 96);

    ASSERT_EQ (dump["programs"].size(), 1);
    EXPECT_EQ ((int) dump["programs"][0]["track"], 0);
    EXPECT_EQ ((int) dump["programs"][0]["channel"], 1);
    EXPECT_EQ ((int) dump["programs"][0]["program"], 4);

    // Template index 13 shifts the velocities; everything else matches the hand-worked rhythm.
    juce::MidiMessageSequence expected;
    // The expected notes come from addFixedRhythm with the same index rather than from the hand
    // table, since index 13 changes the velocities.
    addFixedRhythm (expected, fixedRhythmChords(), 13);
    EXPECT_EQ (notesOf (dump), notesOf (expected));

    if (auto* list = dump["notes"].getArray())
        for (const auto& n : *list)
        {
            EXPECT_EQ ((int) n["track"], 1);
            EXPECT_EQ ((int) n["off_velocity"], 0);
        }
}

TEST (MidiWriter, HandWorkedNotesSurviveTheRoundTrip)
{
    ScratchFolder scratch;
    // Tempo affects only the tempo event, so at 90 bpm the ticks still equal the hand-worked list.
    const auto written = writeFixed (scratch.folder, 90, fixedRhythmChords());
    ASSERT_TRUE (written.ok) << written.error;

    HALVIX_SKIP_WITHOUT_MIDO();

    String problem;
    const auto dump = readWithMido (written.file, problem);
    ASSERT_TRUE (dump.isObject()) << problem;
    EXPECT_EQ (notesOf (dump), expectedFixedRhythm);
}

TEST (MidiWriter, APitchRepeatedWhileItSoundsIsNotCutShort)
{
    // The seventh note of the first chord strums late (+11) and ends 5 ticks past the
    // start of the next chord, whose lowest note (strum -4) is the same pitch.
    const std::vector<ChordRender> renders {
        chord ({ 40, 44, 47, 50, 53, 56, 60 }, 0.0, 2.0, 70, 70),
        chord ({ 60, 64, 67 }, 2.0, 2.0, 70, 70),
    };
    // Paired naively, the earlier note-off (947) ends the repeated note after 5 ticks.
    juce::MidiMessageSequence naive;
    addFixedRhythm (naive, renders, 0);
    const auto naiveNotes = notesOf (naive);
    // Finds the second chord's 60, which starts at tick 942, 18 ticks before its beat at 960.
    const auto repeated = std::find_if (naiveNotes.begin(), naiveNotes.end(), [] (const Note& n)
                                        { return std::get<1> (n) == 60 && std::get<2> (n) == 942; });
    ASSERT_NE (repeated, naiveNotes.end());
    ASSERT_EQ (std::get<3> (*repeated), 947);

    ScratchFolder scratch;
    const auto written = writeFixed (scratch.folder, 120, renders, 1, 0);
    ASSERT_TRUE (written.ok) << written.error;

    HALVIX_SKIP_WITHOUT_MIDO();

    String problem;
    const auto dump = readWithMido (written.file, problem);
    ASSERT_TRUE (dump.isObject()) << problem;
    // The writer must end the first 60 where the second starts, leaving no stray note-off and no
    // hanging note.
    EXPECT_EQ ((int) dump["stray_offs"], 0);
    EXPECT_EQ ((int) dump["hanging"], 0);

    std::vector<std::pair<int, int>> sixties;
    for (const auto& n : notesOf (dump))
        if (std::get<1> (n) == 60)
            sixties.emplace_back (std::get<2> (n), std::get<3> (n));
    // The first ends where the second begins; the second keeps its full length.
    EXPECT_EQ (sixties, (std::vector<std::pair<int, int>> { { 11, 942 }, { 942, 1886 } }));
}

TEST (MidiWriter, TempoAlwaysFitsItsThreeBytes)
{
    struct Case
    {
        int bpm, micros;
    };
    // Microseconds per beat are 60,000,000 / bpm: 220 bpm gives 272727.27, stored as 272727. The
    // field holds three bytes, so the most it can hold is 0xffffff. 3 bpm would need 20,000,000
    // and is capped, as are 1, 0 and negative tempos.
    const Case cases[] = { { 120, 500000 }, { 50, 1200000 }, { 220, 272727 }, { 4, 15000000 }, { 3, 0xffffff }, { 1, 0xffffff }, { 0, 0xffffff }, { -40, 0xffffff } };

    for (const auto& c : cases)
    {
        ScratchFolder scratch;
        const auto written = writeFixed (scratch.folder, c.bpm, fixedRhythmChords());
        ASSERT_TRUE (written.ok) << written.error;

        HALVIX_SKIP_WITHOUT_MIDO();

        String problem;
        const auto dump = readWithMido (written.file, problem);
        ASSERT_TRUE (dump.isObject()) << problem;
        EXPECT_EQ ((int) dump["tempos"][0]["micros"], c.micros) << c.bpm << " bpm";
    }
}

TEST (MidiWriter, CreatesMissingFoldersAndReplacesAnOldFile)
{
    ScratchFolder scratch;
    const auto nested = scratch.folder.getChildFile ("run").getChildFile ("deeper");

    // Twenty extra chords make the first file clearly larger, so a smaller second file shows the
    // old contents were replaced rather than left behind.
    auto many = fixedRhythmChords();
    for (int i = 0; i < 20; ++i)
        many.push_back (chord ({ 40 + i, 70 + i }, i * 0.5, 0.5, 70, 80));

    // Neither nested folder exists yet, so the writer must create both.
    const auto first = writeFixed (nested, 120, many);
    ASSERT_TRUE (first.ok) << first.error;
    const auto bigSize = first.file.getSize();

    const auto second = writeFixed (nested, 120, fixedRhythmChords());
    ASSERT_TRUE (second.ok) << second.error;
    // The same rank and template index give the same name, so the second write lands on the first
    // file.
    EXPECT_EQ (second.file, first.file);
    EXPECT_LT (second.file.getSize(), bigSize);

    HALVIX_SKIP_WITHOUT_MIDO();

    String problem;
    const auto dump = readWithMido (second.file, problem);
    ASSERT_TRUE (dump.isObject()) << problem;
    EXPECT_EQ (notesOf (dump), expectedFixedRhythm);
}

TEST (MidiWriter, ReportsFilesThatCannotBeOpened)
{
    ScratchFolder scratch;

    // A folder that cannot exist because a plain file holds its parent's name.
    const auto blocker = scratch.folder.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // blocker is a plain file, so no folder can be made beneath it. The error must carry the full
    // path of the file the writer tried to open.
    const auto impossible = blocker.getChildFile ("sub");
    const auto failed = writeFixed (impossible, 120, fixedRhythmChords(), 1, 0);
    EXPECT_FALSE (failed.ok);
    EXPECT_EQ (failed.error, "Failed to open MIDI file for writing: " + impossible.getChildFile ("f_major_zentri_rank_1_001.mid").getFullPathName());

    // A directory sitting where the file should go.
    const auto occupied = scratch.folder.getChildFile ("f_major_zentri_rank_1_001.mid");
    ASSERT_TRUE (occupied.createDirectory());
    // A directory with the file's own name cannot be opened for writing either.
    const auto blocked = writeFixed (scratch.folder, 120, fixedRhythmChords(), 1, 0);
    EXPECT_FALSE (blocked.ok);
    EXPECT_EQ (blocked.error, "Failed to open MIDI file for writing: " + occupied.getFullPathName());
}

TEST (MidiWriter, ReportsDataThatCannotBeWritten)
{
    // /dev/full can be opened but refuses every write for lack of space, which separates a failed
    // write from a failed open.
    const File full ("/dev/full");
    if (! full.exists())
        GTEST_SKIP() << "no /dev/full here";

    ScratchFolder scratch;
    const auto target = scratch.folder.getChildFile ("f_major_zentri_rank_1_001.mid");
    // A symlink with the expected file name points the writer at /dev/full.
    ASSERT_EQ (symlink ("/dev/full", target.getFullPathName().toRawUTF8()), 0);

    const auto failed = writeFixed (scratch.folder, 120, fixedRhythmChords(), 1, 0);
    EXPECT_FALSE (failed.ok);
    EXPECT_EQ (failed.error, "Failed to write MIDI data: " + target.getFullPathName());
}
