/*
 * generateWithOptions resolves the engine and parses the key, then gets a compact table that is
 * either built for this run or cached for the process. It then generates either with the engine's
 * fixed rhythm or with a bounce profile drawn at random. Telemetry goes into a copy, which is
 * written back only after generation succeeds.
 */
#include "GenerationEngine.h"

#include "generation/CompactTable.h"
#include "generation/EngineRegistry.h"
#include "generation/TemplateGeneration.h"
#include "model/Keys.h"
#include "model/Random.h"

#include <algorithm>
#include <optional>

namespace halvix
{

String normalizeEngineId (const String& text)
{
    const auto t = text.trim().toLowerCase();

    // Matching is by prefix in registry order, so the first engine whose lowercase name starts the
    // trimmed lowercase text wins. If none matches, the result is empty.
    for (const auto& engine : engineRegistry())
        if (t.startsWith (String (engine.name).toLowerCase()))
            return engine.name;
    return {};
}

bool GenerationEngine::generateWithOptions (const String& keyText,
                                            int bpm,
                                            const File& exportDir,
                                            const GenerationOptions& options,
                                            GenerationTelemetry& telemetry,
                                            std::vector<VariationData>& results,
                                            String& resolvedKey,
                                            String& error)
{
    const auto* found = findEngine (normalizeEngineId (options.engineId));
    // An unknown or empty engine id falls back to the fallback engine. runOptions then carries the
    // resolved name downstream.
    const auto& engine = found != nullptr ? *found : fallbackEngine();

    auto runOptions = options;
    runOptions.engineId = engine.name;

    KeySpec key;
    String parsedKeyText, keyError;
    // A key that fails to parse returns before anything is built or drawn, and resolvedKey is left
    // unset.
    if (! parseKey (keyText, key, parsedKeyText, keyError))
    {
        error = keyError;
        return false;
    }
    resolvedKey = parsedKeyText;

    const bool minor = key.mode == "minor";

    // The run works on a copy so that a failed run leaves the caller's telemetry as it was.
    auto runTelemetry = telemetry;

    // For engines that draw in bulk, the borrowed draws stay alive until the function returns,
    // covering both the table build and generation.
    std::optional<BorrowedDraws> bulkDraws;
    if (engine.drawsInBulk)
        bulkDraws.emplace();

    // The cached tables keep their compact form for the process; a table built per run is
    // built straight into it.
    CompactTable built;
    TemplateTable scratch;
    // An engine can build its compact table directly, or build its table into scratch and convert
    // it. scratch lives until the return, and the converted table's nameOf reads names from it.
    if (engine.buildCompactTable != nullptr)
        engine.buildCompactTable (minor, runOptions, built);
    else if (engine.buildsTablePerRun)
        built = compactTableOf (engine.tableFor (minor, runOptions, scratch));
    const auto& table = engine.buildsTablePerRun ? built : cachedCompactTableOf (engine.tableFor (minor, runOptions, scratch));

    // This path passes no profile, and telemetry reports the fixed rhythm as the only profile.
    // quantized is false whatever the options ask for.
    if (engine.hasFixedRhythm())
    {
        if (! generateWithCompactTable (key, bpm, exportDir, table, runOptions, nullptr, true, runTelemetry, results, error))
            return false;

        runTelemetry.engineModel = engine.name;
        runTelemetry.bounceProfile = engine.fixedRhythmName;
        runTelemetry.bounceProfileIndex = 0;
        runTelemetry.bounceProfileCount = 1;
        runTelemetry.quantized = false;
    }
    else
    {
        // This check applies only to per-run tables. The error names the engine in upper case
        // together with the key's mode.
        if (engine.buildsTablePerRun && table.size() == 0)
        {
            error = String (engine.name).toUpperCase() + " has no templates available for mode: " + key.mode;
            return false;
        }

        const auto& profiles = engine.bounceProfiles();
        const BounceProfile* profile = nullptr;
        if (! profiles.empty())
            profile = &profiles[static_cast<size_t> (uniformInt (0, static_cast<int> (profiles.size()) - 1))];

        if (! generateWithCompactTable (key, bpm, exportDir, table, runOptions, profile, false, runTelemetry, results, error))
            return false;

        runTelemetry.engineModel = engine.name;
        runTelemetry.bounceProfile = profile != nullptr ? profile->name : String ("Default");
        runTelemetry.bounceProfileIndex = profile != nullptr ? profile->id : 0;
        runTelemetry.bounceProfileCount = static_cast<int> (profiles.size());
        runTelemetry.quantized = runOptions.quantize;

        // A table walked afresh each run is a sample; the pool is the space it samples.
        if (engine.buildsTablePerRun)
            runTelemetry.templatePoolSize = std::max (table.size(), engine.templateSpace (minor));
    }

    // This is the only write to the caller's telemetry, so every earlier return leaves it
    // unchanged.
    telemetry = runTelemetry;
    return true;
}

} // namespace halvix
