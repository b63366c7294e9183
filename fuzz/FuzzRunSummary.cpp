// A run summary as the command line's history reads it back: any bytes in
// "progressions.json", from a broken disk, another program or a hand edit.
#include "FuzzSupport.h"
#include "RunHistory.h"

#include <sstream>

using namespace halvix;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    cli::HistoryRun run;
    if (! cli::parseRunSummary (reinterpret_cast<const char*> (data), size, run))
        return 0;

    // What was kept is shown as it is: it must be text, and a summary always names a result.
    for (const auto* text : { &run.key, &run.engine, &run.bounceProfile })
        HALVIX_FUZZ_CHECK (isWellFormedUtf8 (text->data(), text->size()));
    HALVIX_FUZZ_CHECK (! run.templates.empty());

    for (const auto& entry : run.templates)
    {
        HALVIX_FUZZ_CHECK (isWellFormedUtf8 (entry.name.data(), entry.name.size()));
        HALVIX_FUZZ_CHECK (! entry.score.empty());
    }

    // Both listings of it stay one line and valid JSON.
    run.dateTime = "2025-01-14 09:35:12";
    run.folder = "/exports/20250114_093512_045_317_c_minor";
    std::ostringstream text, json;
    cli::printHistoryText (text, { run });
    cli::printHistoryJson (json, { run });

    const auto line = text.str();
    HALVIX_FUZZ_CHECK (line.find ('\n') == line.size() - 1);

    const auto parsed = juce::JSON::parse (juce::String::fromUTF8 (json.str().data(), (int) json.str().size()));
    HALVIX_FUZZ_CHECK (parsed.isArray() && parsed.size() == 1);
    HALVIX_FUZZ_CHECK (parsed[0]["templates"].size() == (int) run.templates.size());
    HALVIX_FUZZ_CHECK (parsed[0]["key"].toString() == juce::String::fromUTF8 (run.key.data(), (int) run.key.size()));
    return 0;
}
