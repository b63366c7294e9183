/*
 * Times whole generation runs for each engine in a major and a minor key, and separately the
 * building of the engines' template tables. runEngine calls GenerationEngine::generateWithOptions
 * on one scratch folder that lasts across iterations. tableBuild, tanduTable and tanduTextTable
 * time table construction alone. Each iteration's output goes through DoNotOptimize so the work
 * cannot be dropped.
 */
#include <benchmark/benchmark.h>

#include "GenerationEngine.h"
#include "ScratchFolder.h"

using namespace halvix;

namespace
{
// One full run at the processor's defaults: three variations, 120 bpm, files into a scratch
// folder on tmpfs.
void runEngine (benchmark::State& state, const char* engineId, const char* key)
{
    const bench::ScratchFolder scratch;
    const auto& folder = scratch.folder;

    GenerationOptions options;
    options.engineId = engineId;
    // Quantize is on for every engine except Zentri, and melody follows it.
    options.quantize = String (engineId) != "Zentri";
    options.melody = options.quantize;

    // Build the engine's cached tables outside the timed loop; first use is measured separately.
    if (String (engineId) == "Orvell")
        benchmark::DoNotOptimize (&(String (key).contains ("minor") ? orvellMinorTemplates() : orvellMajorTemplates()));
    // As for Orvell: a key containing "minor" picks the minor set, any other key such as "C major"
    // the major set, and taking the result's address forces the call.
    if (String (engineId) == "Brisko")
        benchmark::DoNotOptimize (&(String (key).contains ("minor") ? briskoMinorTemplates() : briskoMajorTemplates()));

    for (auto _ : state)
    {
        // Telemetry, results and strings are made fresh each iteration, so nothing from the
        // previous run carries over.
        GenerationTelemetry telemetry;
        std::vector<VariationData> results;
        String resolvedKey, error;
        if (! GenerationEngine::generateWithOptions (key, 120, folder, options, telemetry, results, resolvedKey, error))
        {
            state.SkipWithError (error.toRawUTF8());
            // Google Benchmark expects the loop to end after SkipWithError, and the run's error
            // text becomes the reported reason.
            break;
        }
        benchmark::DoNotOptimize (results.data());
    }
}

// The builder is passed as a function pointer so one body times both the Orvell and the Brisko
// builders for either mode.
void tableBuild (benchmark::State& state, TemplateTable (*build) (const String&), const char* mode)
{
    for (auto _ : state)
    {
        auto table = build (mode);
        benchmark::DoNotOptimize (table.data());
    }
}

// The table as a run builds it (compact), and as the texts the table interface hands out.
void tanduTable (benchmark::State& state, const char* mode)
{
    const GenerationOptions options;
    // One CompactTable is declared outside the loop and passed to every iteration's build.
    CompactTable table;
    for (auto _ : state)
    {
        buildTanduCompactTable (mode, options, table);
        benchmark::DoNotOptimize (table.plans.data());
    }
}

void tanduTextTable (benchmark::State& state, const char* mode)
{
    const GenerationOptions options;
    for (auto _ : state)
    {
        // The text form is returned as a new table on every iteration.
        auto table = buildTanduTemplates (mode, options);
        benchmark::DoNotOptimize (table.data());
    }
}
} // namespace

// Each engine is paired with C major and A minor, reported in milliseconds.
BENCHMARK_CAPTURE (runEngine, ZentriMajor, "Zentri", "C major")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runEngine, ZentriMinor, "Zentri", "A minor")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runEngine, OrvellMajor, "Orvell", "C major")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runEngine, OrvellMinor, "Orvell", "A minor")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runEngine, BriskoMajor, "Brisko", "C major")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runEngine, BriskoMinor, "Brisko", "A minor")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runEngine, TanduMajor, "Tandu", "C major")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (runEngine, TanduMinor, "Tandu", "A minor")->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (tableBuild, OrvellMajor, buildOrvellTemplatesForMode, "major")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (tableBuild, OrvellMinor, buildOrvellTemplatesForMode, "minor")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (tableBuild, BriskoMajor, buildBriskoTemplatesForMode, "major")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (tableBuild, BriskoMinor, buildBriskoTemplatesForMode, "minor")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (tanduTable, Major, "major")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (tanduTable, Minor, "minor")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (tanduTextTable, Major, "major")->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (tanduTextTable, Minor, "minor")->Unit (benchmark::kMillisecond);
