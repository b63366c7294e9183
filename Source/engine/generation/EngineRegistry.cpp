/*
 * Holds the one fixed list of engine entries and the lookups that read it. Each entry ties a name
 * to function pointers and settings: a table for each mode, rhythm profiles, lottery pool size,
 * file-name digits and a catalogue count. Three engines hand back their cached tables; Tandu
 * builds a fresh table each time. The list order is the order that menus and name lists show, and
 * the fallback engine is picked by its position in the list.
 */
#include "generation/EngineRegistry.h"

#include "engines/BounceProfiles.h"
#include "engines/BriskoTemplates.h"
#include "engines/OrvellTemplates.h"
#include "engines/TanduTemplates.h"
#include "engines/ZentriTables.h"

namespace halvix
{

namespace
{
    int sizeOf (const TemplateTable& table)
    {
        return static_cast<int> (table.size());
    }

    // Fields follow EngineDefinition's declaration order. Zentri alone passes null bounce
    // profiles, so it is the fixed-rhythm engine. Tandu's template space counts its seeds times
    // the variants per seed.
    const std::vector<EngineDefinition> kEngines {
        {
            "Zentri",
            [] (bool minor, const GenerationOptions&, TemplateTable&) -> const TemplateTable&
            { return minor ? zentriMinorTemplates : zentriMajorTemplates; },
            nullptr,
            "Classic Locked",
            320,
            3,
            [] (bool minor)
            { return sizeOf (minor ? zentriMinorTemplates : zentriMajorTemplates); },
            false,
            nullptr,
            false,
        },
        {
            "Orvell",
            [] (bool minor, const GenerationOptions&, TemplateTable&) -> const TemplateTable&
            { return minor ? orvellMinorTemplates() : orvellMajorTemplates(); },
            orvellBounceProfiles,
            nullptr,
            320,
            3,
            [] (bool minor)
            { return sizeOf (minor ? orvellMinorTemplates() : orvellMajorTemplates()); },
            false,
            nullptr,
            false,
        },
        {
            "Brisko",
            [] (bool minor, const GenerationOptions&, TemplateTable&) -> const TemplateTable&
            { return minor ? briskoMinorTemplates() : briskoMajorTemplates(); },
            briskoBounceProfiles,
            nullptr,
            640,
            3,
            [] (bool minor)
            { return sizeOf (minor ? briskoMinorTemplates() : briskoMajorTemplates()); },
            false,
            nullptr,
            false,
        },
        {
            "Tandu",
            [] (bool minor, const GenerationOptions& options, TemplateTable& scratch) -> const TemplateTable&
            {
                // The returned reference points into the caller's scratch. It stays valid only
                // until that scratch is filled again.
                scratch = buildTanduTemplates (minor ? "minor" : "major", options);
                return scratch;
            },
            tanduBounceProfiles,
            nullptr,
            1536,
            4,
            [] (bool minor)
            { return static_cast<int> (tanduSeedsForMode (minor ? "minor" : "major").size()) * tandu::kVariantsPerSeed; },
            true,
            [] (bool minor, const GenerationOptions& options, CompactTable& table)
            { buildTanduCompactTable (minor ? "minor" : "major", options, table); },
            true,
        },
    };

    // Brisko's tables are the broadest of the cached ones.
    constexpr size_t kFallbackIndex = 2;
} // namespace

const std::vector<EngineDefinition>& engineRegistry()
{
    return kEngines;
}

const EngineDefinition* findEngine (const String& text)
{
    // Trimming lets input such as " tandu " match "Tandu".
    const auto trimmed = text.trim();
    for (const auto& engine : kEngines)
        if (trimmed.equalsIgnoreCase (engine.name))
            return &engine;
    return nullptr;
}

const EngineDefinition& fallbackEngine()
{
    // Index 2 is Brisko only while the list keeps its order. Inserting or moving entries ahead of
    // it changes the fallback.
    return kEngines[kFallbackIndex];
}

const EngineDefinition& fixedRhythmEngine()
{
    for (const auto& engine : kEngines)
        if (engine.hasFixedRhythm())
            return engine;
    // Reached only if no entry lacks bounce profiles. Debug builds assert here; release builds
    // return the first entry.
    jassertfalse;
    return kEngines.front();
}

String engineNameList()
{
    String list;
    for (size_t i = 0; i < kEngines.size(); ++i)
    {
        // ", " goes between names and " or " goes before the last one, so four engines read
        // "Zentri, Orvell, Brisko or Tandu".
        if (i > 0)
            list << (i + 1 == kEngines.size() ? " or " : ", ");
        list << kEngines[i].name;
    }
    return list;
}

} // namespace halvix
