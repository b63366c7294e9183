// Loads the built VST3 and LV2 bundles the way a DAW does, through JUCE's own
// plug-in hosting, and checks that each behaves like the stand-alone app's processor.

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <string>

namespace
{
struct ScopedHome
{
    ScopedHome()
    {
        const char* previous = std::getenv ("HOME");
        oldHome = previous != nullptr ? previous : "";
        ::setenv ("HOME", dir.getFile().getFullPathName().toRawUTF8(), 1);
        dir.getFile().createDirectory();
    }

    ~ScopedHome() { ::setenv ("HOME", oldHome.toRawUTF8(), 1); }

    juce::TemporaryFile dir;
    juce::String oldHome;
};

/** Whether a host-side state blob holds the processor's JSON state, either as it is or
    wrapped by the hosting format. */
bool carriesProcessorState (const juce::MemoryBlock& blob)
{
    auto holdsJson = [] (const juce::String& text)
    {
        const auto start = text.indexOf ("{\"total_generations\"");
        if (start < 0)
            return false;
        const auto parsed = juce::JSON::parse (text.substring (start, text.indexOf (start, "}") + 1));
        return parsed.isObject() && parsed.hasProperty ("last_key") && parsed.hasProperty ("active_engine_model");
    };

    if (holdsJson (blob.toString()))
        return true;

    // LV2 hosts keep it as a Turtle preset with JUCE's own base64 text.
    const auto text = blob.toString();
    if (const auto marker = text.indexOf (":StateString> \""); marker >= 0)
    {
        const auto start = marker + juce::String (":StateString> \"").length();
        juce::MemoryBlock decoded;
        if (decoded.fromBase64Encoding (text.substring (start, text.indexOf (start, "\""))) && holdsJson (decoded.toString()))
            return true;
    }

    // JUCE's VST3 host stores it base64-encoded in XML.
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize())))
        for (auto* child : xml->getChildIterator())
        {
            juce::MemoryBlock decoded;
            if (decoded.fromBase64Encoding (child->getAllSubText().trim()) && holdsJson (decoded.toString()))
                return true;
        }

    return false;
}

/** Where an object that begins at `start` ends (one past its closing brace). */
size_t jsonObjectEnd (const std::string& text, size_t start)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (auto i = start; i < text.size(); ++i)
    {
        const auto c = text[i];
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        inString = c == '"';
        depth += c == '{' ? 1 : (c == '}' ? -1 : 0);
        if (depth == 0 && c == '}')
            return i + 1;
    }
    return std::string::npos;
}

/** The processor's own state inside a host's state, replaced by `json` when that is given;
    returns the processor's state as found. Handles the forms checked by
    carriesProcessorState: as it is, in an LV2 Turtle preset, in the VST3 host's XML. */
std::string processorJsonIn (juce::MemoryBlock& hostState, const std::string* json = nullptr)
{
    // Finds and optionally replaces the object in some bytes.
    auto splice = [json] (std::string& bytes) -> std::string
    {
        const auto start = bytes.find ("{\"total_generations\"");
        const auto end = start == std::string::npos ? start : jsonObjectEnd (bytes, start);
        if (end == std::string::npos)
            return {};
        auto found = bytes.substr (start, end - start);
        if (json != nullptr)
            bytes.replace (start, end - start, *json);
        return found;
    };

    std::string raw (static_cast<const char*> (hostState.getData()), hostState.getSize());
    if (raw.rfind ("{", 0) == 0)
    {
        auto found = splice (raw);
        hostState.replaceAll (raw.data(), raw.size());
        return found;
    }

    const std::string marker = ":StateString> \"";
    if (const auto at = raw.find (marker); at != std::string::npos)
    {
        const auto from = at + marker.size();
        const auto to = raw.find ('"', from);
        juce::MemoryBlock decoded;
        if (! decoded.fromBase64Encoding (raw.substr (from, to - from)))
            return {};
        std::string inner (static_cast<const char*> (decoded.getData()), decoded.getSize());
        auto found = splice (inner);
        decoded.replaceAll (inner.data(), inner.size());
        raw.replace (from, to - from, decoded.toBase64Encoding().toStdString());
        hostState.replaceAll (raw.data(), raw.size());
        return found;
    }

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize())))
    {
        for (auto* child : xml->getChildIterator())
        {
            juce::MemoryBlock decoded;
            if (! decoded.fromBase64Encoding (child->getAllSubText().trim()))
                continue;
            std::string inner (static_cast<const char*> (decoded.getData()), decoded.getSize());
            auto found = splice (inner);
            if (found.empty())
                continue;
            decoded.replaceAll (inner.data(), inner.size());
            child->deleteAllTextElements();
            child->addTextElement (decoded.toBase64Encoding());
            juce::AudioProcessor::copyXmlToBinary (*xml, hostState);
            return found;
        }
    }

    return {};
}

juce::String normalisedJson (const std::string& text)
{
    return juce::JSON::toString (juce::JSON::parse (juce::String::fromUTF8 (text.data(), (int) text.size())), true);
}

/** Hosts install an X error handler; without one Xlib ends the process on the first
    harmless error (a window-manager atom that a bare X server lacks). */
void ignoreXErrors()
{
    juce::Desktop::getInstance().getDisplays(); // makes JUCE load Xlib
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*)
                 { return 0; });
}

void checkHostedPlugin (juce::AudioPluginFormat& format, const juce::String& bundlePath)
{
    ScopedHome home;
    ASSERT_TRUE (juce::File (bundlePath).isDirectory()) << bundlePath;

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);
    ASSERT_EQ (types.size(), 1) << "no plug-in found in " << bundlePath;

    const auto& desc = *types[0];
    EXPECT_EQ (desc.name, juce::String ("halvix"));
    EXPECT_FALSE (desc.isInstrument);

    // A folder of someone's files where halvix keeps its temporary files: the plug-in's
    // start-up must neither follow the link nor empty what it points at.
    const auto homeFolder = home.dir.getFile();
    const auto precious = homeFolder.getChildFile ("precious");
    precious.getChildFile ("abc123").createDirectory();
    precious.getChildFile ("abc123/inside.txt").replaceWithText ("kept");
    precious.getChildFile ("abc123.lock").replaceWithText ({});
    homeFolder.getChildFile ("halvix_exports").createDirectory();
    ASSERT_TRUE (precious.createSymbolicLink (homeFolder.getChildFile ("halvix_exports/.halvix_tmp"), true));

    juce::String error;
    auto instance = format.createInstanceFromDescription (desc, 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    EXPECT_EQ (precious.getChildFile ("abc123/inside.txt").loadFileAsString(), "kept");
    EXPECT_TRUE (precious.getChildFile ("abc123.lock").existsAsFile());
    EXPECT_TRUE (homeFolder.getChildFile ("halvix_exports/.halvix_tmp.set_aside").isSymbolicLink());
    EXPECT_EQ (instance->getName(), juce::String ("halvix"));
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->getTotalNumInputChannels(), 0);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);

    // Its start-up sequence ran inside the plug-in and filed the export folder in HOME.
    EXPECT_TRUE (home.dir.getFile().getChildFile ("halvix_exports/.halvix_state.json").existsAsFile());

    instance->prepareToPlay (48000.0, 512);
    juce::Random random (7);
    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            EXPECT_EQ (buffer.getMagnitude (ch, 0, buffer.getNumSamples()), 0.0f) << "block " << block;
    }
    instance->releaseResources();

    ASSERT_TRUE (instance->hasEditor());
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_GT (editor->getWidth(), 0);
        EXPECT_GT (editor->getHeight(), 0);
    }

    juce::MemoryBlock state;
    instance->getStateInformation (state);
    EXPECT_TRUE (carriesProcessorState (state)) << state.toString();
    instance->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    juce::MemoryBlock again;
    instance->getStateInformation (again);
    EXPECT_EQ (again, state);
}
std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format, const juce::String& bundlePath)
{
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundlePath);
    if (types.size() != 1)
        return nullptr;
    juce::String error;
    return format.createInstanceFromDescription (*types[0], 48000.0, 512, error);
}

/** A project saved with three cards and opened again: each new instance of the plug-in,
    given the host's saved state, shows those cards and saves them again. */
void checkProjectReopensWithItsCards (juce::AudioPluginFormat& format, const juce::String& bundlePath)
{
    ScopedHome home;
    const auto run = home.dir.getFile().getChildFile ("halvix_exports/2026-01-02_101010_123_d_minor");
    ASSERT_TRUE (run.createDirectory());

    std::string cards;
    for (int rank = 1; rank <= 3; ++rank)
    {
        const auto midi = run.getChildFile ("rank_" + juce::String (rank) + "_d_minor.mid");
        ASSERT_TRUE (midi.replaceWithText ("MThd"));
        cards += std::string (rank > 1 ? ", " : "") + "{\"rank\": " + std::to_string (rank) + ", \"template\": \"Template " + std::to_string (rank)
                 + "\", \"midi_file\": \"" + midi.getFullPathName().toStdString()
                 + "\", \"chords\": [{\"chord_name\": \"Dmin7\", \"midi_notes\": [\"D3\", \"F3\", \"A3\", \"C4\"], \"duration_beats\": 4.0, \"velocity_range\": [68, 90]}]}";
    }
    const std::string shown = "{\"total_generations\": 0, \"last_key\": \"D minor\", \"active_engine_model\": \"Brisko\", "
                              "\"key\": \"D minor\", \"bpm\": 97, \"random_key\": false, \"variations\": ["
                              + cards + "]}";

    // The host's state of a project whose window showed those cards.
    juce::MemoryBlock project;
    {
        auto first = instantiate (format, bundlePath);
        ASSERT_NE (first, nullptr);
        first->getStateInformation (project);
        ASSERT_FALSE (processorJsonIn (project, &shown).empty()) << project.toString();
    }

    // Opened, saved and opened again, each time in a new instance.
    for (int reopening = 1; reopening <= 2; ++reopening)
    {
        auto instance = instantiate (format, bundlePath);
        ASSERT_NE (instance, nullptr);
        instance->setStateInformation (project.getData(), static_cast<int> (project.getSize()));
        instance->getStateInformation (project);
        EXPECT_EQ (normalisedJson (processorJsonIn (project)), normalisedJson (shown)) << "reopening " << reopening;
    }
}
} // namespace

TEST (PluginHost, Vst3ProjectReopensWithItsCards)
{
    juce::VST3PluginFormat format;
    checkProjectReopensWithItsCards (format, HALVIX_VST3_BUNDLE);
}

TEST (PluginHost, Lv2ProjectReopensWithItsCards)
{
    juce::LV2PluginFormat format;
    checkProjectReopensWithItsCards (format, HALVIX_LV2_BUNDLE);
}

TEST (PluginHost, LoadsTheVst3Bundle)
{
    juce::VST3PluginFormat format;
    checkHostedPlugin (format, HALVIX_VST3_BUNDLE);
}

TEST (PluginHost, LoadsTheLv2Bundle)
{
    juce::LV2PluginFormat format;
    checkHostedPlugin (format, HALVIX_LV2_BUNDLE);
}

TEST (PluginHost, FormatManagerScansBothBundles)
{
    juce::AudioPluginFormatManager manager;
    manager.addDefaultFormats();
    int found = 0;
    for (auto* format : manager.getFormats())
    {
        juce::OwnedArray<juce::PluginDescription> types;
        for (const auto* path : { HALVIX_VST3_BUNDLE, HALVIX_LV2_BUNDLE })
            if (format->fileMightContainThisPluginType (path))
                format->findAllTypesForFile (types, path);
        found += types.size();
    }
    EXPECT_EQ (found, 2);
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    ignoreXErrors();
    return RUN_ALL_TESTS();
}
