/*
 * Tests give parseRunSummary summaries built from a template laid out like a written
 * progressions.json. They then check what it keeps: key, engine, bounce profile, and each ranked
 * template's rank, name and score text. The summary and variationWith helpers paste raw JSON
 * fragments in unchanged, so a case can put a wrong type, a bad number or a broken escape exactly
 * where it wants. The last test runs filterRunHistory on hand-built runs, filtering by key, engine
 * and count.
 */
#include <gtest/gtest.h>

#include "RunHistory.h"

#include <string>

using namespace halvix::cli;

namespace
{
// A summary as the program writes it, cut down to one variation with one chord.
std::string summary (const std::string& key = "C# minor",
                     const std::string& variation = R"({"rank": 1, "template": "Cloud Window", "emotional_score": 20.800000000000001, "midi_file": "/x/rank_1_cloud_window.mid", "chords": [{"chord_name": "C#m7", "midi_notes": ["C#3", "E4"], "duration_beats": 4.0, "start_beat": 0.0, "velocity_range": [60, 90]}]})")
{
    // The key is pasted between quotes without escaping, so tests can hand in escape sequences or
    // invalid bytes as they would appear on disk. The variation list is pasted the same way, and
    // an empty one gives "[]".
    return R"({"key": ")" + key + R"(", "engine_model": "Tandu", "template_pool_size": 207872, "bounce_profile": "Tandu Silk 0023", "bounce_profile_index": 22, "bounce_profile_count": 1024, "quantized": true, "melody_added": true, "melody_note_count": 40, "variations_ranked": [)"
           + variation + "]}";
}

bool parses (const std::string& text, HistoryRun& run)
{
    return parseRunSummary (text.data(), text.size(), run);
}

std::string variationWith (const std::string& rank, const std::string& name, const std::string& score)
{
    // Rank, name and score go in raw, so the name must carry its own quotes; that lets 7 test a
    // name that is not a string. Only these three members are written, so a variation without
    // chords or midi_file must still parse.
    return R"({"rank": )" + rank + R"(, "template": )" + name + R"(, "emotional_score": )" + score + "}";
}
} // namespace

TEST (RunHistory, ReadsWhatTheProgramWrites)
{
    HistoryRun run;
    ASSERT_TRUE (parses (summary(), run));
    EXPECT_EQ (run.key, "C# minor");
    EXPECT_EQ (run.engine, "Tandu");
    EXPECT_EQ (run.bounceProfile, "Tandu Silk 0023");
    ASSERT_EQ (run.templates.size(), 1u);
    EXPECT_EQ (run.templates[0].rank, 1);
    EXPECT_EQ (run.templates[0].name, "Cloud Window");
    // The score is kept as text.
    EXPECT_EQ (run.templates[0].score, "20.8"); // the binary noise of the rounding is not shown
}

TEST (RunHistory, AcceptsAnyLayoutOfAValidSummary)
{
    // Pretty-printed, members reordered, a byte-order mark, escapes of every kind.
    const std::string text = "\xef\xbb\xbf{\n  \"variations_ranked\" : [ { \"emotional_score\" : 7 , \"template\" : \"Caf\\u00e9 \\ud83c\\udfb9 \\\"Noir\\\"\\n\\/\" , \"rank\" : 2 } ] ,\r\n"
                             "  \"bounce_profile\" : \"\" , \"extra\" : [ {}, [], null, true, false, -0.5e-3 ] , \"engine_model\" : \"Brisko\" , \"key\" : \"Db minor\"\n}\n";
    HistoryRun run;
    ASSERT_TRUE (parses (text, run));
    EXPECT_EQ (run.key, "Db minor");
    EXPECT_EQ (run.engine, "Brisko");
    ASSERT_EQ (run.templates.size(), 1u);
    EXPECT_EQ (run.templates[0].rank, 2);
    EXPECT_EQ (run.templates[0].name, "Caf\xc3\xa9 \xf0\x9f\x8e\xb9 \"Noir\"\n/");
    // An integer score is shown with one decimal digit.
    EXPECT_EQ (run.templates[0].score, "7.0");
}

TEST (RunHistory, ShowsScoresAsTheyWereRounded)
{
    // The shown text drops floating-point noise and keeps at least one decimal digit; a negative
    // value that rounds to zero loses its minus sign.
    const std::pair<const char*, const char*> cases[] = {
        { "15.925000000000001", "15.925" },
        { "17.649999999999999", "17.65" },
        { "0", "0.0" },
        { "-0.0001", "0.0" },
        { "-2.5", "-2.5" },
    };

    for (const auto& [written, shown] : cases)
    {
        HistoryRun run;
        ASSERT_TRUE (parses (summary ("C minor", variationWith ("1", "\"T\"", written)), run)) << written;
        EXPECT_EQ (run.templates[0].score, shown) << written;
    }
}

TEST (RunHistory, RefusesWhatIsNotOneOfOurSummaries)
{
    const auto valid = summary();
    // 70 nested arrays, which the parser must refuse even though the nesting is closed.
    const std::string deep = std::string (70, '[') + std::string (70, ']');
    // Each case must be refused whole; nothing is kept from it. Numbers must follow JSON grammar
    // and fit: a rank past the int range and a score of 1e300 are both refused.
    const std::string cases[] = {
        "",
        "   ",
        "{}",
        "[]",
        "null",
        valid + " {}", // two documents
        valid.substr (0, valid.size() - 1), // cut off
        summary ("\xff minor"), // not UTF-8
        summary ("C\x01 minor"), // raw control character
        summary ("C\\x minor"), // unknown escape
        summary ("C\\u0000 minor"), // a zero character
        summary ("C\\ud800 minor"), // lone high surrogate
        summary ("C\\udc00 minor"), // lone low surrogate
        summary ("C\\u12 minor"), // short escape
        summary ("C minor", ""), // no variations
        summary ("C minor", variationWith ("\"1\"", "\"T\"", "1.0")),
        summary ("C minor", variationWith ("1.5", "\"T\"", "1.0")),
        summary ("C minor", variationWith ("1", "7", "1.0")),
        summary ("C minor", variationWith ("1", "\"T\"", "01")),
        summary ("C minor", variationWith ("1", "\"T\"", "1.")),
        summary ("C minor", variationWith ("1", "\"T\"", "-")),
        summary ("C minor", variationWith ("1", "\"T\"", "1e")),
        summary ("C minor", variationWith ("1", "\"T\"", "NaN")),
        summary ("C minor", variationWith ("1", "\"T\"", "1e300")),
        summary ("C minor", variationWith ("1", "\"T\"", "-1.5e2033333333")),
        summary ("C minor", variationWith ("1", "\"T\"", std::string (60, '9'))),
        summary ("C minor", variationWith ("12345678901", "\"T\"", "1.0")),
        summary ("C minor", R"({"rank": 1, "template": "T"})"), // no score
        R"({"key": "C minor", "engine_model": "Zentri", "variations_ranked": [)" + variationWith ("1", "\"T\"", "1") + "]}", // no profile
        R"({"key": "C minor", "engine_model": 5, "bounce_profile": "", "variations_ranked": [)" + variationWith ("1", "\"T\"", "1") + "]}",
        R"({"key": "C minor", "extra": )" + std::string (100000, '[') + "}", // deep enough to exhaust a recursive reader
        R"({"key": "C minor", "extra": )" + deep + "}", // deeper than any summary of ours
        R"({"key": "C minor", "extra": tru})",
        R"({"key": "C minor",})",
        R"({"key" "C minor"})",
    };

    for (const auto& text : cases)
    {
        HistoryRun run;
        // Only the return value is checked, not what run holds after a refusal.
        EXPECT_FALSE (parses (text, run)) << text.substr (0, 200);
    }
}

TEST (RunHistory, FiltersByKeyInAnySpellingEngineAndCount)
{
    // The folders are named "0" to "5", so the order of the kept runs reads as one string.
    std::vector<HistoryRun> runs (6);
    const char* keys[] = { "C# minor", "Db minor", "C# major", "C minor", "Db minor", "nonsense" };
    const char* engines[] = { "Tandu", "Zentri", "Tandu", "Tandu", "Tandu", "Tandu" };
    for (size_t i = 0; i < runs.size(); ++i)
    {
        runs[i].key = keys[i];
        runs[i].engine = engines[i];
        runs[i].folder = std::to_string (i);
    }

    const auto folders = [] (const std::vector<HistoryRun>& kept)
    {
        std::string list;
        for (const auto& run : kept)
            list += run.folder;
        return list;
    };

    HistoryFilter cSharpMinor;
    cSharpMinor.byKey = true;
    // Matching is by pitch class and mode, not by text: pitch class 1 minor keeps both the C#
    // minor and the Db minor runs, and drops C# major and the unparseable "nonsense" key.
    cSharpMinor.keyPitchClass = 1;
    cSharpMinor.keyMode = "minor";
    EXPECT_EQ (folders (filterRunHistory (runs, cSharpMinor)), "014");

    auto tanduOnly = cSharpMinor;
    tanduOnly.engine = "Tandu";
    // Adding the engine drops run 1, which used Zentri.
    EXPECT_EQ (folders (filterRunHistory (runs, tanduOnly)), "04");

    tanduOnly.last = 1;
    // last keeps the first matching runs in input order, here only run 0.
    EXPECT_EQ (folders (filterRunHistory (runs, tanduOnly)), "0");

    HistoryFilter newestThree;
    newestThree.last = 3;
    // Without a key or engine filter, last alone keeps the first three runs.
    EXPECT_EQ (folders (filterRunHistory (runs, newestThree)), "012");
}
