// The state blob a host saves with its project: the counter, key and engine first (older
// versions wrote only those), then what this instance's window shows, so that a project
// reopens with its cards.

#include "PluginProcessor.h"
#include "ProcessorFiles.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace halvix
{

namespace
{
    using Json = nlohmann::json;

    // Our blob is a few kilobytes; anything far larger is not ours.
    constexpr int kMaxBlobBytes = 1 << 20;

    // Bounds of what a card can show: a run has four to a few dozen chords of a few notes.
    constexpr size_t kMaxTextBytes = 256;
    // cardFrom drops a whole card with more chords than this.
    constexpr size_t kMaxChords = 64;
    constexpr size_t kMaxNotesPerChord = 16;
    // Durations outside 0..64 beats, inclusive at both ends, drop the chord.
    constexpr double kMaxChordBeats = 64.0;

    // Yields nothing for a non-string or for text over 256 bytes, so overlong text rejects the
    // enclosing chord or card rather than being cut short.
    std::optional<juce::String> textOf (const Json& value)
    {
        if (! value.is_string())
            return std::nullopt;

        // The parser accepts only well-formed UTF-8 in strings.
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > kMaxTextBytes)
            return std::nullopt;

        return juce::String::fromUTF8 (text.data(), (int) text.size());
    }

    std::optional<int> intIn (const Json& value, int lo, int hi)
    {
        if (! value.is_number_integer())
            return std::nullopt;

        // Read as 64-bit before the range check, so a value beyond int range is still rejected
        // instead of wrapping; for example, 300 against 0..127 gives nothing.
        const auto n = value.get<std::int64_t>();
        if (n < lo || n > hi)
            return std::nullopt;

        return (int) n;
    }

    // Returns a pointer, or null when the member is absent, so callers test presence apart from
    // type.
    const Json* member (const Json& object, const char* name)
    {
        const auto found = object.find (name);
        return found != object.end() ? &*found : nullptr;
    }

    // All four members are required; any bad field drops the chord, and cardFrom then drops its
    // card.
    std::optional<ChordData> chordFrom (const Json& value)
    {
        if (! value.is_object())
            return std::nullopt;

        const auto* name = member (value, "chord_name");
        const auto* notes = member (value, "midi_notes");
        const auto* beats = member (value, "duration_beats");
        const auto* velocities = member (value, "velocity_range");

        if (name == nullptr || notes == nullptr || beats == nullptr || velocities == nullptr)
            return std::nullopt;

        ChordData chord;
        const auto chordName = textOf (*name);
        if (! chordName)
            return std::nullopt;
        chord.chordName = *chordName;

        // Notes are read back as text, one string per note, up to 16 per chord.
        if (! notes->is_array() || notes->size() > kMaxNotesPerChord)
            return std::nullopt;
        for (const auto& note : *notes)
        {
            const auto noteName = textOf (note);
            if (! noteName)
                return std::nullopt;
            chord.midiNotes.add (*noteName);
        }

        // Rejects NaN, infinities and negative or oversized lengths before the value is stored.
        if (! beats->is_number() || ! std::isfinite (beats->get<double>()) || beats->get<double>() < 0.0 || beats->get<double>() > kMaxChordBeats)
            return std::nullopt;
        chord.durationBeats = beats->get<double>();

        if (! velocities->is_array() || velocities->size() != 2)
            return std::nullopt;
        // Each bound is checked against 0..127 on its own.
        const auto low = intIn ((*velocities)[0], 0, 127);
        const auto high = intIn ((*velocities)[1], 0, 127);
        if (! low || ! high)
            return std::nullopt;
        chord.velocityMin = *low;
        chord.velocityMax = *high;

        return chord;
    }

    /** The path with every link resolved, or empty when it does not resolve. */
    std::filesystem::path resolved (const juce::File& file)
    {
        std::error_code error;
        // canonical fails for a path that does not exist, so a deleted MIDI file resolves to empty
        // and its card is dropped.
        auto path = std::filesystem::canonical (std::filesystem::path (file.getFullPathName().toStdString()), error);
        return error ? std::filesystem::path() : path;
    }

    /** A MIDI file of a run in this export folder that is still there. Links are followed
        before the folder is compared, so a path cannot lead out of it. */
    bool isRunFileIn (const juce::File& exportRoot, const juce::String& path)
    {
        if (! juce::File::isAbsolutePath (path))
            return false;

        const auto file = resolved (juce::File (path));
        const auto root = resolved (exportRoot);

        if (file.empty() || root.empty())
            return false;

        std::error_code error;
        if (! std::filesystem::is_regular_file (file, error))
            return false;

        // For root /exp and file /exp/run1/a.mid this gives run1/a.mid and passes; /other/a.mid
        // gives ../other/a.mid and fails on its first element.
        const auto relative = file.lexically_relative (root);
        return ! relative.empty() && *relative.begin() != ".." && relative.is_relative();
    }

    std::optional<VariationData> cardFrom (const Json& value, const juce::File& exportRoot)
    {
        if (! value.is_object())
            return std::nullopt;

        const auto* rank = member (value, "rank");
        const auto* name = member (value, "template");
        const auto* path = member (value, "midi_file");
        const auto* chords = member (value, "chords");

        if (rank == nullptr || name == nullptr || path == nullptr || chords == nullptr)
            return std::nullopt;

        VariationData card;
        // Rank must lie in 1..kCardCount; the midi_file must be text that resolves to an existing
        // regular file under the export root.
        const auto rankValue = intIn (*rank, 1, SessionView::kCardCount);
        const auto templateName = textOf (*name);
        const auto midiPath = textOf (*path);

        if (! rankValue || ! templateName || ! midiPath || ! isRunFileIn (exportRoot, *midiPath))
            return std::nullopt;

        card.rank = *rankValue;
        card.templateName = *templateName;
        card.midiFile = juce::File (*midiPath);

        if (! chords->is_array() || chords->size() > kMaxChords)
            return std::nullopt;
        for (const auto& chordValue : *chords)
        {
            auto chord = chordFrom (chordValue);
            if (! chord)
                return std::nullopt;
            card.chords.push_back (std::move (*chord));
        }

        return card;
    }

    // Writes only what cardFrom reads back: no emotional score, and chords without start beats.
    juce::var cardToVar (const VariationData& card)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("rank", card.rank);
        object->setProperty ("template", card.templateName);
        object->setProperty ("midi_file", card.midiFile.getFullPathName());

        juce::Array<juce::var> chords;
        for (const auto& chord : card.chords)
            chords.add (chordToVar (chord, false));

        object->setProperty ("chords", chords);
        return juce::var (object);
    }

    // With 3 cards saved and 2 restored, this reports that 1 MIDI file is no longer in the export
    // folder; with none saved it returns an empty note. A card dropped for malformed data also
    // counts as missing.
    juce::String restoredNoteFor (int restored, int saved)
    {
        if (saved == 0)
            return {};

        if (restored == saved)
            return "Last run of this project restored";

        const auto missing = saved - restored;
        return juce::String ("Last run of this project restored; ") + juce::String (missing)
               + (missing == 1 ? " MIDI file is" : " MIDI files are") + " no longer in the export folder";
    }
} // namespace

void HalvixAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto* object = new juce::DynamicObject();
    const juce::var blob (object);

    {
        // Fields are copied into the object under stateLock; serialising to text happens after the
        // lock is released.
        const juce::ScopedLock lock (stateLock);
        object->setProperty ("total_generations", totalGenerations);
        object->setProperty ("last_key", lastKey);
        object->setProperty ("active_engine_model", activeEngineModel);

        object->setProperty ("key", session.key);
        object->setProperty ("bpm", session.bpm);
        object->setProperty ("random_key", session.randomKey);

        // A placeholder between cards stays one (null), so that every card keeps its place.
        juce::Array<juce::var> cards;
        for (const auto& card : session.cards)
            cards.add (card ? cardToVar (*card) : juce::var());
        // Only trailing empty slots are trimmed: [A, null, B, null] is saved as [A, null, B]; on
        // restore, missing slots at the end stay empty.
        while (! cards.isEmpty() && cards.getLast().isVoid())
            cards.removeLast();

        object->setProperty ("variations", cards);
    }

    const auto text = toSingleLineJson (blob);
    destData.replaceAll (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void HalvixAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The counter, the engine and the theme belong to the shared state file: other
    // instances and later runs have moved them on since this blob was saved.
    SessionView restored;
    std::optional<juce::String> savedLastKey;

    // A null, empty or oversized blob skips parsing, yet restored still replaces the session
    // below, so the session falls back to defaults.
    if (data != nullptr && sizeInBytes > 0 && sizeInBytes <= kMaxBlobBytes)
    {
        const auto* begin = static_cast<const char*> (data);
        auto* end = begin + sizeInBytes;

        // Some hosts hand the bytes back with a terminating zero.
        while (end > begin && end[-1] == 0)
            --end;

        // With exceptions off, bad JSON parses to a discarded value, which is not an object and is
        // skipped.
        const auto blob = Json::parse (begin, end, nullptr, false);

        if (blob.is_object())
        {
            // If last_key is absent or not valid text, savedLastKey stays empty and the current
            // lastKey is kept.
            if (const auto* value = member (blob, "last_key"))
                savedLastKey = textOf (*value);

            // An empty key is ignored and the default key stays.
            if (const auto* value = member (blob, "key"))
                if (const auto key = textOf (*value); key && key->isNotEmpty())
                    restored.key = *key;

            // A bpm outside kMinBpm..kMaxBpm leaves the default in place.
            if (const auto* value = member (blob, "bpm"))
                if (const auto bpm = intIn (*value, kMinBpm, kMaxBpm))
                    restored.bpm = *bpm;

            if (const auto* value = member (blob, "random_key"); value != nullptr && value->is_boolean())
                restored.randomKey = value->get<bool>();

            int saved = 0, shown = 0;
            // Entries beyond the number of card slots are ignored, and null entries count neither
            // as saved nor as shown.
            if (const auto* cards = member (blob, "variations"); cards != nullptr && cards->is_array())
            {
                for (size_t k = 0; k < cards->size() && k < restored.cards.size(); ++k)
                {
                    if ((*cards)[k].is_null())
                        continue;

                    ++saved;
                    // A card that fails any check leaves its slot empty rather than aborting the
                    // rest of the restore.
                    restored.cards[k] = cardFrom ((*cards)[k], exportRoot);
                    shown += restored.cards[k] ? 1 : 0;
                }
            }

            restored.restoredNote = restoredNoteFor (shown, saved);
        }
    }

    {
        // Everything is parsed and checked before the lock is taken, so the session is replaced in
        // one step.
        const juce::ScopedLock lock (stateLock);
        session = std::move (restored);
        if (savedLastKey)
            lastKey = *savedLastKey;
    }

    // Counted on every call, even when the blob was rejected.
    ++sessionRestores;
}

} // namespace halvix
