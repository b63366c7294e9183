/*
 * The major and minor palettes give each of the four roles its quality words as text. On the first
 * call to paletteQualities, makeIds turns each palette into ids of the known words, and every
 * later pick draws from those ids. pickPaletteQuality runs the draw on the engine generator
 * through withEngineRng. pickFromPalette converts mode and role from text and reads the picked id
 * back as a word.
 */
#include "engines/Palettes.h"

#include "model/Random.h"

#include <cstring>

namespace halvix
{

const std::unordered_map<std::string, PaletteEntry> paletteMajor {
    { "foundation", { { "maj7_add9", "maj7", "add9", "sus2", "sus4_add9", "add6" }, 6 } },
    { "movement", { { "maj7", "add9", "sus2_add9", "min7", "9", "add11" }, 6 } },
    { "lift", { { "9", "maj7_add9", "sus4_add9", "add9", "sus2", "add6" }, 6 } },
    { "resolve", { { "maj7_add9", "add9", "sus4_add9", "maj7", "sus2", "min7_add9" }, 6 } },
};

// Each role here has five words; the sixth slot is null but lies past count, so makeIds never
// reads it.
const std::unordered_map<std::string, PaletteEntry> paletteMinor {
    { "foundation", { { "min7", "min7_add9", "add9", "sus2", "add6", nullptr }, 5 } },
    { "movement", { { "min7", "add9", "sus4", "min7_add9", "add11", nullptr }, 5 } },
    { "lift", { { "min7_add9", "9", "sus4_add9", "add9", "add6", nullptr }, 5 } },
    { "resolve", { { "min7_add9", "add9", "sus4", "min7", "add6", nullptr }, 5 } },
};

namespace
{
    PaletteQualities makeIds (const std::unordered_map<std::string, PaletteEntry>& palette)
    {
        PaletteQualities ids;
        for (int r = 0; r < 4; ++r)
        {
            // Looks up the role's text as a key; at throws if a role has no entry, so both
            // palettes must name all four roles.
            const auto& entry = palette.at (roleText (static_cast<Role> (r)).toStdString());
            auto& role = ids.roles[static_cast<size_t> (r)];
            role.count = entry.count;
            // Only the first count slots are filled; the rest of options keeps its zeros.
            for (int i = 0; i < entry.count; ++i)
                role.options[static_cast<size_t> (i)] = QualityCatalogue::knownIdOf (entry.options[static_cast<size_t> (i)]);
        }
        return ids;
    }
} // namespace

const PaletteQualities& paletteQualities (bool minor)
{
    // Function-local statics: each id table is built once, on the first call, and the build is
    // thread-safe.
    static const PaletteQualities majorIds = makeIds (paletteMajor);
    static const PaletteQualities minorIds = makeIds (paletteMinor);
    return minor ? minorIds : majorIds;
}

int pickPaletteQuality (bool minor, Role role)
{
    return withEngineRng ([&] (auto& rng)
                          { return paletteQualities (minor).pick (rng, role); });
}

String pickFromPalette (const String& mode, const String& role)
{
    const QualityCatalogue known;
    // Only the exact text "minor" selects the minor palette; any other mode picks from major.
    return known[pickPaletteQuality (std::strcmp (mode.toRawUTF8(), "minor") == 0, roleOf (role))].word;
}

} // namespace halvix
