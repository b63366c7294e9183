/*
 * Two hand-written template tables, one per mode, with nine named templates each. In every
 * template, six steps spread over four bars, and each bar holds four beats: either one chord of 4
 * or two chords of 2. step supplies each chord's function from its bar, so the rows below give
 * only the bar, degree, quality word, beats and inversion. The major rows use degrees 1, 2, 3, 4
 * and 6, and the minor rows use 1, 3, 4, 6 and 7. The inversions range from 0 to 2.
 */
#include "engines/ZentriTables.h"

namespace halvix
{

namespace
{
    // The role of a step follows from its bar, so the rows below list only what varies.
    ChordPlan step (int bar, int degree, const char* quality, double beats, int inversion)
    {
        // Indexed by bar - 1, so bar must lie between 1 and 4. These texts are the keys the
        // palettes use for their roles. The array is constant-initialised, so it is ready even
        // while the tables below are being built.
        static const char* const roles[] = { "foundation", "movement", "lift", "resolve" };
        // The aggregate order is degree, quality, beats, bar, function, inversion, the same order
        // chordPlansOf uses when it rebuilds a ChordPlan. Example: step (2, 6, "min7", 2, 1) is a
        // two-beat chord on degree 6 in bar 2, with the function "movement" and inversion 1.
        return { degree, quality, beats, bar, roles[bar - 1], inversion };
    }
} // namespace

// Each entry is a name and its six steps. The name is what a compact table's nameOf later returns
// for that template.
const TemplateTable zentriMajorTemplates {
    { "Cloud Window", { step (1, 1, "maj7_add9", 4, 1), step (2, 6, "min7", 2, 1), step (2, 2, "add9", 2, 2), step (3, 4, "maj7", 4, 1), step (4, 3, "sus2", 2, 2), step (4, 1, "add9", 2, 1) } },
    { "Peach Satin", { step (1, 1, "add9", 2, 1), step (1, 3, "min7", 2, 2), step (2, 6, "min7_add9", 4, 1), step (3, 4, "9", 2, 1), step (3, 2, "sus4", 2, 2), step (4, 1, "maj7_add9", 4, 1) } },
    { "Sunset Tape", { step (1, 1, "maj7", 4, 0), step (2, 4, "sus2", 2, 2), step (2, 6, "min7", 2, 1), step (3, 2, "add9", 2, 1), step (3, 3, "9", 2, 2), step (4, 4, "maj7_add9", 4, 1) } },
    { "Cream Lens", { step (1, 1, "add9", 4, 1), step (2, 4, "maj7", 2, 1), step (2, 2, "sus2_add9", 2, 2), step (3, 6, "min7_add9", 4, 1), step (4, 3, "sus4", 2, 1), step (4, 1, "maj7_add9", 2, 1) } },
    { "Honey Static", { step (1, 4, "maj7", 4, 1), step (2, 1, "add9", 2, 1), step (2, 6, "min7", 2, 2), step (3, 2, "9", 4, 1), step (4, 3, "sus2_add9", 2, 1), step (4, 1, "maj7", 2, 0) } },
    { "Frosted Moon", { step (1, 1, "sus2", 2, 0), step (1, 4, "add9", 2, 1), step (2, 6, "min7_add9", 4, 1), step (3, 2, "maj7", 2, 2), step (3, 3, "sus4_add9", 2, 1), step (4, 1, "add9", 4, 1) } },
    { "Amber Thread", { step (1, 1, "maj7_add9", 2, 1), step (1, 6, "sus2", 2, 2), step (2, 4, "min7", 4, 1), step (3, 2, "add9", 2, 1), step (3, 3, "9", 2, 1), step (4, 1, "sus4_add9", 4, 1) } },
    { "Pastel Vapor", { step (1, 6, "min7", 4, 1), step (2, 4, "maj7_add9", 2, 1), step (2, 1, "add9", 2, 2), step (3, 2, "sus2", 4, 1), step (4, 3, "min7_add9", 2, 1), step (4, 1, "maj7", 2, 0) } },
    { "Linen Sky", { step (1, 1, "maj7", 2, 0), step (1, 2, "min7_add9", 2, 1), step (2, 4, "9", 4, 1), step (3, 6, "sus2_add9", 2, 2), step (3, 3, "add9", 2, 1), step (4, 1, "maj7_add9", 4, 1) } },
};

// The same layout as the major table, with the same bar and beat patterns.
const TemplateTable zentriMinorTemplates {
    { "Silk Drift", { step (1, 1, "min7_add9", 4, 1), step (2, 6, "maj7", 2, 2), step (2, 7, "sus2", 2, 1), step (3, 3, "maj7_add9", 4, 1), step (4, 4, "min7", 2, 1), step (4, 1, "sus4_add9", 2, 2) } },
    { "Rose Float", { step (1, 1, "min7", 2, 1), step (1, 4, "add9", 2, 2), step (2, 6, "maj7_add9", 4, 1), step (3, 3, "9", 2, 1), step (3, 7, "sus4", 2, 2), step (4, 1, "min7_add9", 4, 1) } },
    { "Late Neon", { step (1, 1, "add9", 4, 0), step (2, 6, "maj7", 2, 2), step (2, 4, "min7_add9", 2, 1), step (3, 3, "maj7", 2, 1), step (3, 7, "sus2_add9", 2, 2), step (4, 6, "9", 4, 1) } },
    { "Velvet Haze", { step (1, 1, "min7_add9", 2, 1), step (1, 6, "sus2", 2, 2), step (2, 4, "min7", 4, 1), step (3, 7, "add9", 2, 2), step (3, 3, "maj7_add9", 2, 1), step (4, 1, "sus4", 4, 1) } },
    { "Ghost Petal", { step (1, 6, "maj7", 4, 1), step (2, 1, "min7_add9", 2, 1), step (2, 4, "sus2_add9", 2, 2), step (3, 3, "9", 4, 1), step (4, 7, "min7", 2, 2), step (4, 1, "add9", 2, 1) } },
    { "Noir Glass", { step (1, 1, "sus2", 2, 0), step (1, 4, "min7_add9", 2, 1), step (2, 6, "maj7", 4, 2), step (3, 7, "sus4_add9", 2, 1), step (3, 3, "add9", 2, 2), step (4, 1, "min7", 4, 1) } },
    { "Phantom Drip", { step (1, 1, "min7", 4, 2), step (2, 3, "sus2_add9", 2, 1), step (2, 6, "9", 2, 1), step (3, 4, "maj7_add9", 4, 1), step (4, 7, "sus4", 2, 2), step (4, 1, "add9", 2, 0) } },
    { "Lucid Rain", { step (1, 6, "sus2", 2, 1), step (1, 1, "min7_add9", 2, 1), step (2, 7, "add9", 4, 2), step (3, 4, "min7", 2, 1), step (3, 3, "maj7", 2, 1), step (4, 1, "sus4_add9", 4, 1) } },
    { "Onyx Bloom", { step (1, 1, "add9", 2, 1), step (1, 7, "min7", 2, 2), step (2, 6, "maj7_add9", 4, 1), step (3, 3, "sus2", 2, 1), step (3, 4, "9", 2, 2), step (4, 1, "min7_add9", 4, 1) } },
};

} // namespace halvix
