#include "model/ChordSymbols.h"

#include "model/Keys.h"

namespace halvix
{

namespace
{
    // Semitones above the root.
    enum Interval
    {
        flatNinth = 1,
        ninth = 2,
        minorThird = 3,
        majorThird = 4,
        eleventh = 5,
        tritone = 6,
        fifth = 7,
        minorSixth = 8,
        sixth = 9,
        minorSeventh = 10,
        majorSeventh = 11
    };

    // Without a third, the tone that stands in for it, in this order of preference. A raised
    // fourth stands in only beside a perfect fifth; without one it is the flat fifth.
    struct Suspension
    {
        Interval interval;
        const char* word;
    };
    constexpr Suspension kSuspensions[] = { { eleventh, "sus4" }, { ninth, "sus2" }, { flatNinth, "susb2" }, { tritone, "sus#4" } };

    // The tones written in parentheses, in the order charts list them.
    enum Addition
    {
        flatFifthAdded,
        sharpFifthAdded,
        flatNinthAdded,
        sharpNinthAdded,
        eleventhAdded,
        sharpEleventhAdded,
        flatThirteenthAdded,
        additionCount
    };
    constexpr const char* kAdditionTexts[additionCount] = { "b5", "#5", "b9", "#9", "add11", "#11", "b13" };

    /** The intervals of a chord still to be named; naming takes each one once. */
    struct Intervals
    {
        unsigned bits = 0;

        bool has (int i) const { return ((bits >> i) & 1u) != 0; }

        bool take (int i)
        {
            const bool present = has (i);
            bits &= ~(1u << i);
            return present;
        }
    };

    int reduced (int pc)
    {
        return ((pc % 12) + 12) % 12;
    }
} // namespace

bool keySignatureUsesSharps (const String& tonic, const String& mode)
{
    if (tonic.containsChar ('b'))
        return false;
    if (mode == "minor")
        return ! (tonic == "D" || tonic == "G" || tonic == "C" || tonic == "F");
    return tonic != "F";
}

String chordSymbol (int rootPc, unsigned pitchClasses, int bassPc, bool useSharps)
{
    const int root = reduced (rootPc);

    Intervals left;
    for (int pc = 0; pc < 12; ++pc)
        if (((pitchClasses >> pc) & 1u) != 0)
            left.bits |= 1u << reduced (pc - root);
    left.take (0);

    const bool perfectFifth = left.has (fifth);

    // The third, or what stands in for it.
    const bool major = left.take (majorThird);
    const bool minor = ! major && left.take (minorThird);
    const char* suspension = "";
    if (! major && ! minor)
        for (const auto& s : kSuspensions)
            if (left.has (s.interval) && (s.interval != tritone || perfectFifth))
            {
                left.take (s.interval);
                suspension = s.word;
                break;
            }
    left.take (fifth);

    // The seventh: a diminished seventh only over a diminished triad.
    const bool majorSeventhChord = left.take (majorSeventh);
    const bool minorSeventhChord = ! majorSeventhChord && left.take (minorSeventh);
    const bool diminishedSeventh = ! majorSeventhChord && ! minorSeventhChord && minor && ! perfectFifth
                                   && left.has (tritone) && left.take (sixth);

    // Without a perfect fifth a tritone is the flat fifth and a minor sixth the sharp one.
    const bool flatFifth = ! perfectFifth && left.take (tritone);
    const bool sharpFifth = ! perfectFifth && ! flatFifth && left.take (minorSixth);

    const bool naturalNinth = left.take (ninth);
    const bool naturalEleventh = left.take (eleventh);
    const bool naturalThirteenth = left.take (sixth);

    bool added[additionCount] {};
    added[flatFifthAdded] = flatFifth;
    added[sharpFifthAdded] = sharpFifth;
    added[flatNinthAdded] = left.take (flatNinth);
    added[sharpNinthAdded] = left.take (minorThird); // beside a major third
    added[sharpEleventhAdded] = left.take (tritone);
    added[flatThirteenthAdded] = left.take (minorSixth);

    String body;
    if (diminishedSeventh)
    {
        body = "dim7";
        added[flatFifthAdded] = false;
        if (naturalNinth)
            body += "add9";
        added[eleventhAdded] = naturalEleventh;
    }
    else if (majorSeventhChord || minorSeventhChord)
    {
        // The highest natural extension names the chord; the ones below it are implied.
        const int number = naturalThirteenth ? 13 : (naturalEleventh ? 11 : (naturalNinth ? 9 : 7));
        if (minor && majorSeventhChord)
            body << "mMaj" << number;
        else if (minor)
        {
            body << "m" << number;
            if (flatFifth)
            {
                body << "b5";
                added[flatFifthAdded] = false;
            }
        }
        else
            body << (majorSeventhChord ? "maj" : "") << number;
        body << suspension;
    }
    else
    {
        if (minor && flatFifth)
        {
            body = "dim";
            added[flatFifthAdded] = false;
        }
        else if (major && sharpFifth)
        {
            body = "aug";
            added[sharpFifthAdded] = false;
        }
        else if (minor)
            body = "m";

        if (naturalThirteenth)
            body << (naturalNinth ? "6/9" : "6") << suspension;
        else
            body << suspension << (naturalNinth ? "add9" : "");
        added[eleventhAdded] = naturalEleventh;
    }

    String symbol = pitchClassName (root, useSharps) + body;

    StringArray additions;
    for (int a = 0; a < additionCount; ++a)
        if (added[a])
            additions.add (kAdditionTexts[a]);
    if (! additions.isEmpty())
        symbol << "(" << additions.joinIntoString (",") << ")";

    if (reduced (bassPc) != root)
        symbol << "/" << pitchClassName (bassPc, useSharps);
    return symbol;
}

String chordSymbolOfNotes (int rootPc, const int* notes, int count, bool useSharps)
{
    unsigned pitchClasses = 0;
    for (int i = 0; i < count; ++i)
        pitchClasses |= 1u << reduced (notes[i]);
    return chordSymbol (rootPc, pitchClasses, count > 0 ? notes[0] : rootPc, useSharps);
}

} // namespace halvix
