/*
 * Turns a generation run into one line of JSON text and writes it to a file. chordToVar builds one
 * chord object, variationToVar wraps a variation and all its chords, and runSummaryText puts the
 * key, the last run's telemetry and the variations into a root object before serialising it.
 * writeProgressionsJson hands that text to replaceFileContentSafely, using the processor's
 * temporary folder, and fills in the error text only when the write fails.
 */
#include "PluginProcessor.h"
#include "ProcessorFiles.h"

namespace halvix
{

juce::var chordToVar (const ChordData& chord, bool withStartBeat)
{
    // The var built at the end takes ownership of this object, so it must not be deleted here.
    auto* object = new juce::DynamicObject();
    object->setProperty ("chord_name", chord.chordName);

    juce::Array<juce::var> notes;
    for (const auto& note : chord.midiNotes)
        notes.add (note);

    object->setProperty ("midi_notes", notes);
    object->setProperty ("duration_beats", chord.durationBeats);
    // The saved session passes false, so its cards carry no start beat, while the run summary
    // passes true.
    if (withStartBeat)
        object->setProperty ("start_beat", chord.startBeat);
    // Written as a two-element array [min, max]; the session restore accepts only exactly two
    // integers in 0..127.
    object->setProperty ("velocity_range", juce::Array<juce::var> { chord.velocityMin, chord.velocityMax });
    return juce::var (object);
}

namespace
{
    juce::var variationToVar (const VariationData& variation)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("rank", variation.rank);
        object->setProperty ("template", variation.templateName);
        object->setProperty ("emotional_score", variation.emotionalScore);
        // A full path is written because the session restore rejects any path that is not
        // absolute.
        object->setProperty ("midi_file", variation.midiFile.getFullPathName());

        juce::Array<juce::var> chords;
        for (const auto& chord : variation.chords)
            chords.add (chordToVar (chord, true));

        object->setProperty ("chords", chords);
        return juce::var (object);
    }
} // namespace

juce::String runSummaryText (const juce::String& key, const std::vector<VariationData>& variations, const GenerationTelemetry& telemetry)
{
    auto* root = new juce::DynamicObject();
    // Wrapping root at once hands its lifetime to document, which frees it when this function
    // returns.
    const juce::var document (root);

    root->setProperty ("key", key);
    root->setProperty ("engine_model", telemetry.engineModel);
    root->setProperty ("template_pool_size", telemetry.templatePoolSize);
    root->setProperty ("bounce_profile", telemetry.bounceProfile);
    root->setProperty ("bounce_profile_index", telemetry.bounceProfileIndex);
    root->setProperty ("bounce_profile_count", telemetry.bounceProfileCount);
    root->setProperty ("quantized", telemetry.quantized);
    root->setProperty ("melody_added", telemetry.melodyAdded);
    root->setProperty ("melody_note_count", telemetry.melodyNoteCount);

    // Kept in the caller's order: nothing here sorts by rank.
    juce::Array<juce::var> ranked;
    for (const auto& variation : variations)
        ranked.add (variationToVar (variation));

    root->setProperty ("variations_ranked", ranked);
    return toSingleLineJson (document);
}

bool HalvixAudioProcessor::writeProgressionsJson (const juce::String& key,
                                                  const std::vector<VariationData>& variations,
                                                  const juce::File& file,
                                                  juce::String& error) const
{
    // The error string is left untouched on success.
    if (replaceFileContentSafely (file, runSummaryText (key, variations, lastTelemetry), temporaryFolder()))
        return true;

    error = "Failed to write progressions JSON: " + file.getFullPathName();
    return false;
}

} // namespace halvix
