/*
 * Turns key text into a KeySpec and pitch numbers into spelled names. parseKey normalises the
 * text, splits the tonic from the mode, looks the tonic up in noteToPc and asks
 * keySignatureUsesSharps which spelling later names use. Random key names come from a generator of
 * their own, guarded by a mutex and reseedable for repeatable batches.
 */
#include "model/Keys.h"

#include "model/ChordSymbols.h"
#include "model/Random.h"

#include <mutex>
#include <random>

namespace halvix
{

// Lower-case keys; enharmonic spellings such as b#, e#, fb and cb share their neighbours' numbers.
const std::unordered_map<std::string, int> noteToPc {
    { "c", 0 },
    { "b#", 0 },
    { "c#", 1 },
    { "db", 1 },
    { "d", 2 },
    { "d#", 3 },
    { "eb", 3 },
    { "e", 4 },
    { "fb", 4 },
    { "e#", 5 },
    { "f", 5 },
    { "f#", 6 },
    { "gb", 6 },
    { "g", 7 },
    { "g#", 8 },
    { "ab", 8 },
    { "a", 9 },
    { "a#", 10 },
    { "bb", 10 },
    { "b", 11 },
    { "cb", 11 }
};

const std::array<const char*, 12> pcSharp { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
const std::array<const char*, 12> pcFlat { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
// Every entry is spelled so that noteToPc parses it back.
const std::array<const char*, 12> keyPool { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };

namespace
{
    bool hasNonWhitespace (const String& s)
    {
        return s.trim().isNotEmpty();
    }

    juce::juce_wchar asciiUpper (juce::juce_wchar c)
    {
        return (c >= 'a' && c <= 'z') ? static_cast<juce::juce_wchar> (c - 'a' + 'A') : c;
    }
} // namespace

bool parseKey (const String& text, KeySpec& key, String& resolvedKey, String& error)
{
    // Two multibyte sequences are rewritten as '#' and 'b' before anything else reads the text.
    auto cleaned = text.trim()
                       .replace (String::fromUTF8 ("\xe2\x99\xaf"), "#")
                       .replace (String::fromUTF8 ("\xe2\x99\xad"), "b");

    if (cleaned.isEmpty())
    {
        error = "Key is empty.";
        return false;
    }

    StringArray pieces;
    {
        StringArray raw;
        raw.addTokens (cleaned, " ", "");
        for (auto& piece : raw)
            if (hasNonWhitespace (piece))
                pieces.add (piece);
    }

    if (pieces.isEmpty())
    {
        error = "Key is empty.";
        return false;
    }

    auto noteText = pieces[0].trim();
    String mode = "major";

    if (pieces.size() == 1)
    {
        // A single piece such as "F#m" marks minor by its last character; the length check keeps a
        // lone "m" from being stripped to nothing.
        if (noteText.length() >= 2 && (noteText.endsWithChar ('m') || noteText.endsWithChar ('M')))
        {
            mode = "minor";
            noteText = noteText.dropLastCharacters (1);
        }
    }
    else if (pieces[1].toLowerCase().startsWith ("min"))
    {
        // With two or more pieces only the second decides: a word starting with "min" in any case
        // gives minor, and anything else leaves major.
        mode = "minor";
    }

    noteText = noteText.trim();

    String tonic;
    if (noteText.isNotEmpty())
    {
        // Only the first character, upper-cased, and a directly following '#' or 'b' form the
        // tonic, so "ebx" resolves to "Eb".
        tonic += String::charToString (asciiUpper (noteText[0]));
        if (noteText.length() > 1 && (noteText[1] == '#' || noteText[1] == 'b'))
            tonic += String::charToString (noteText[1]);
    }

    // An unknown tonic stops here, before any output is written, so key and resolvedKey keep their
    // old values.
    const auto found = noteToPc.find (tonic.toLowerCase().toStdString());
    if (found == noteToPc.end())
    {
        error = "Unsupported key: " + tonic;
        return false;
    }

    key.rootPc = found->second;
    key.tonic = tonic;
    key.mode = mode;
    key.useSharps = keySignatureUsesSharps (tonic, mode);
    // E.g. "f#m" gives tonic "F#", mode minor and "F# minor".
    resolvedKey = tonic + " " + mode;
    return true;
}

String pitchClassName (int pc, bool useSharps)
{
    const auto index = static_cast<size_t> (((pc % 12) + 12) % 12);
    return useSharps ? pcSharp[index] : pcFlat[index];
}

String midiNoteName (int note, bool useSharps)
{
    // Floor division so that notes below 0 (never produced, but representable) stay consistent.
    const int octave = (note >= 0 ? note / 12 : -((-(note + 1)) / 12) - 1) - 1; // no overflow at INT_MIN
    // Examples: 60 gives C4, 0 gives C-1, and -1 gives B-2.
    return pitchClassName (note, useSharps) + String (octave);
}

String keySlug (const KeySpec& key)
{
    // E.g. tonic "C#" in minor becomes "cs_minor"; characters outside the kept set are removed.
    const auto raw = key.tonic.toLowerCase().replace ("#", "s").replace (" ", "_") + "_" + key.mode;
    return raw.retainCharacters ("abcdefghijklmnopqrstuvwxyz0123456789_-");
}

namespace
{
    // Mixed into the key generator's seed; any fixed value will do, as long as it stays
    // the same, or seeded batches stop repeating.
    constexpr std::uint32_t kRandomKeyStream = 0x6b657973;

    // Separate from the engine's generator so a random key never shifts engine draws.
    struct RandomKeySource
    {
        std::mt19937 rng { std::random_device {}() };
        std::mutex mutex;
    };

    RandomKeySource& randomKeySource()
    {
        // Built on first call; every read or reseed of rng holds mutex.
        static RandomKeySource source;
        return source;
    }
} // namespace

namespace GenerationEngine
{
    void seedRandomKeyName (std::uint32_t seed)
    {
        auto& source = randomKeySource();
        const std::lock_guard<std::mutex> lock (source.mutex);

        // Spread through a seed sequence so one seed gives this generator a stream of
        // its own rather than a copy of the engine's.
        std::seed_seq sequence { seed, kRandomKeyStream };
        source.rng.seed (sequence);
    }

    String randomKeyName (bool preferMinor)
    {
        auto& source = randomKeySource();
        const std::lock_guard<std::mutex> lock (source.mutex);
        auto& rng = source.rng;

        // Two draws per call, first the tonic and then the mode's real; a reseed replays both in
        // this order.
        const auto tonic = keyPool[static_cast<size_t> (uniformInt (rng, 0, 11))];
        const auto real = uniformReal (rng);

        // preferMinor only raises the threshold from 0.5 to 0.73; the tonic draw is the same
        // either way.
        const bool minor = real < (preferMinor ? 0.73 : 0.5);
        return String (tonic) + " " + (minor ? "minor" : "major");
    }
} // namespace GenerationEngine

} // namespace halvix
