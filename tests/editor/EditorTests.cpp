/*
 * Tests the plug-in editor, its variation cards, the file-drag URI helper, the grain texture, the
 * font helpers and the custom look-and-feel drawing with GoogleTest. EditorTestProbe hands tests
 * references to the editor's own widgets, state and handlers, so they act on the live objects and
 * call the timer or button handlers directly. EditorFixture builds a processor over a temporary
 * home and opens an editor only when a test asks. The generate click posts its run instead of
 * running it, so tests that wait for a result drive JUCE's message loop through pumpMessages.
 * Tear-down closes any warning box first, then destroys the editor before the processor it was
 * built from.
 */
#include <gtest/gtest.h>

#include "PluginEditor.h"
#include "editor/ExternalFileDrag.h"
#include "PluginProcessor.h"
#include "ProcessorTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <memory>

#if JUCE_MAC
#include <CoreFoundation/CoreFoundation.h>
#else
// The message loop's single step. The plug-in is built without modal loops, so
// MessageManager::runDispatchLoopUntil is not available; this is what it calls.
namespace juce::detail
{
// Declared by hand so the tests can call JUCE's own single dispatch step; pumpMessages treats a
// false result as an empty queue.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail
#endif

namespace halvix
{

namespace
{
    /** Delivers posted messages and timer callbacks for the given time. */
    void pumpMessages (int milliseconds)
    {
        // The deadline is on JUCE's unsigned millisecond counter; the loop keeps dispatching until
        // it passes, however many messages arrive meanwhile.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
        {
#if JUCE_MAC
            // JUCE's queue on macOS is a source of the main run loop (the single step above
            // exists only for Linux and Windows): run that loop for a millisecond at most.
            CFRunLoopRunInMode (kCFRunLoopDefaultMode, 0.001, true);
#else
            // Passing true makes the step return at once when nothing is pending; the 1 ms sleep
            // then keeps the loop from spinning while timers come due.
            if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
#endif
        }
    }
} // namespace

/** Reaches into the editor the way its own handlers do. */
struct EditorTestProbe
{
    using Editor = HalvixAudioProcessorEditor;

    // Each accessor returns a reference, so a test reads and changes the editor's own widget
    // rather than a copy.
    static juce::Label& title (Editor& e) { return e.titleLabel; }
    static juce::ImageComponent& logo (Editor& e) { return e.logoImage; }
    static juce::ComboBox& model (Editor& e) { return e.modelCombo; }
    static juce::ComboBox& key (Editor& e) { return e.keyCombo; }
    static juce::TextEditor& bpm (Editor& e) { return e.bpmInput; }
    static juce::ToggleButton& random (Editor& e) { return e.randomToggle; }
    static juce::TextButton& bg (Editor& e) { return e.bgButton; }
    static juce::TextButton& generate (Editor& e) { return e.generateButton; }
    static juce::Label& status (Editor& e) { return e.statusLabel; }
    static juce::Label& metrics (Editor& e) { return e.metricsLabel; }
    static juce::OwnedArray<AccentDot>& dots (Editor& e) { return e.accentDots; }
    // Tests pass k from 0 to 2, the three card slots.
    static VariationCardComponent& card (Editor& e, int k) { return e.cards[(size_t) k]; }
    // Dereferences the editor's owned look-and-feel; valid only while the editor lives.
    static HalvixLookAndFeel& laf (Editor& e) { return *e.lookAndFeel; }
    static const juce::Image& background (Editor& e) { return e.backgroundImage; }
    // Goes through the editor's setter, so whatever the setter derives from the picture is updated
    // too, not just the stored image.
    static void setBackground (Editor& e, const juce::Image& image) { e.setBackgroundImage (image); }
    static juce::Image& grain (Editor& e) { return e.grainImage; }
    // Returned by reference so a test can force the phase, for example just below the wrap point.
    static float& phase (Editor& e) { return e.animationPhase; }
    static bool revealActive (Editor& e) { return e.revealActive; }
    static float reveal (Editor& e, int k) { return e.revealProgress[(size_t) k]; }

    // One call is exactly one timer step, independent of real time, so fade and phase tests can
    // count steps.
    static void tick (Editor& e) { e.timerCallback(); }
    // Calls the click handler directly; the run it posts still needs the message loop before it
    // does anything.
    static void clickGenerate (Editor& e) { e.generateClicked(); }
    static void render (Editor& e, const std::vector<VariationData>& v) { e.renderVariations (v); }
    // Takes a SafePointer so a test can hand over one whose editor has already been destroyed.
    static void chooseBackground (juce::Component::SafePointer<Editor> e, const juce::File& f) { Editor::backgroundChosen (e, f); }
};

namespace
{
    using Probe = EditorTestProbe;

    /** A processor and its editor, with the export folder in a temporary home. */
    struct EditorFixture : public ::testing::Test
    {
        // The temporary home holds the state file and export folder; the processor is built over
        // its location.
        test::ScopedTemporaryHome home;
        std::unique_ptr<HalvixAudioProcessor> processor;
        std::unique_ptr<HalvixAudioProcessorEditor> editor;

        void SetUp() override
        {
            // Only the processor exists after SetUp; each test opens its editor with open(),
            // possibly after changing processor state first.
            processor = std::make_unique<HalvixAudioProcessor> (home.location());
        }

        void TearDown() override
        {
            // Any modal warning box left by a failed run is closed while the editor still exists.
            dismissAlerts();
            // The editor was built from *processor, so it goes before the processor does.
            editor.reset();
            processor.reset();
        }

        // Replaces any earlier editor; a fresh editor reads the processor's state at that moment,
        // which the accent and background tests rely on.
        HalvixAudioProcessorEditor& open()
        {
            editor = std::make_unique<HalvixAudioProcessorEditor> (*processor);
            return *editor;
        }

        juce::var readState() const
        {
            // Reads what the processor last wrote to disk, so tests can check a change was saved
            // and not only held in memory.
            return juce::JSON::parse (home.stateFile().loadFileAsString());
        }

        // Runs the message loop until the posted run has finished.
        void finishPostedRun()
        {
            // The button stays disabled while a posted run is pending, so its return to enabled
            // marks the end of the run.
            auto& button = Probe::generate (*editor);
            // Up to 200 rounds of 20 ms, about four seconds; if the run has not finished the loop
            // just stops and the test's own assertions report it.
            for (int i = 0; i < 200 && ! button.isEnabled(); ++i)
                pumpMessages (20);
        }

        static void dismissAlerts()
        {
            // Exits modal components from the top until none remain; exitModalState does not
            // destroy them.
            auto* modal = juce::ModalComponentManager::getInstance();
            while (auto* top = modal->getModalComponent (0))
                top->exitModalState (0);
            // Delivers the messages that the modal exits posted.
            pumpMessages (20);
        }
    };

    VariationData makeVariation (int rank, const juce::String& name, const juce::File& midi = {})
    {
        VariationData v;
        v.rank = rank;
        v.templateName = name;
        v.midiFile = midi;

        ChordData first;
        first.chordName = "C#min7";
        first.midiNotes = juce::StringArray ("C#3", "E3", "G#3", "B3");
        first.durationBeats = 4.0;
        first.velocityMin = 68;
        first.velocityMax = 90;

        ChordData second;
        second.chordName = "Cmaj";
        second.midiNotes = juce::StringArray ("C4");
        second.durationBeats = 2.0;
        second.velocityMin = 70;
        second.velocityMax = 92;

        v.chords = { first, second };
        return v;
    }

    bool hasDisplay()
    {
        // Tests that open real windows or alert boxes skip when there is no primary display.
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    /** JUCE installs its X error handler only inside a stand-alone app, and a host
        brings its own; this test process has neither, so Xlib's default handler would
        end it on the first harmless error (a window-manager atom that a bare X server
        lacks). Installs a handler that ignores errors, as JUCE's does. */
    void ignoreXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        // RTLD_NOLOAD returns a handle only if libX11 is already in the process; it never loads
        // it, so where the library or symbol is absent nothing is installed.
        if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
            if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                set ([] (void*, void*)
                     { return 0; });
    }

    juce::Colour pixelOf (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y);
    }

    // Builds an event on component c at position now with the press at down; one click, the same
    // time for press and event, and dragged-since-press set only when the two points differ.
    juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> down, juce::Point<float> now)
    {
        const auto time = juce::Time::getCurrentTime();
        // Both event and originator component are c, so positions are in c's own coordinates.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time, down, time, 1, down != now);
    }
} // namespace

//==============================================================================
TEST_F (EditorFixture, LaysOutTheWindowAtItsFixedSize)
{
    // The window has a fixed size; every bound below is exact and in window coordinates.
    auto& e = open();
    EXPECT_EQ (e.getWidth(), 1000);
    EXPECT_EQ (e.getHeight(), 700);
    EXPECT_TRUE (e.isOpaque());

    EXPECT_EQ (Probe::logo (e).getBounds(), juce::Rectangle<int> (24, 18, 24, 24));
    EXPECT_EQ (Probe::title (e).getBounds(), juce::Rectangle<int> (58, 15, 160, 30));
    EXPECT_EQ (Probe::model (e).getBounds(), juce::Rectangle<int> (238, 26, 130, 28));

    // Six accent dots sit 20 px apart from x 388; the last ends at 488 + 14 = 502, before the
    // background button at 512.
    ASSERT_EQ (Probe::dots (e).size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (Probe::dots (e)[i]->getBounds(), juce::Rectangle<int> (388 + 20 * i, 28, 14, 14)) << "dot " << i;

    EXPECT_EQ (Probe::bg (e).getBounds(), juce::Rectangle<int> (512, 16, 28, 28));
    EXPECT_EQ (Probe::key (e).getBounds(), juce::Rectangle<int> (652, 26, 120, 28));
    EXPECT_EQ (Probe::bpm (e).getBounds(), juce::Rectangle<int> (784, 26, 80, 28));
    EXPECT_EQ (Probe::random (e).getBounds(), juce::Rectangle<int> (876, 20, 100, 20));
    EXPECT_EQ (Probe::metrics (e).getBounds(), juce::Rectangle<int> (826, 4, 150, 14));
    EXPECT_EQ (Probe::generate (e).getBounds(), juce::Rectangle<int> (340, 94, 320, 52));
    EXPECT_EQ (Probe::status (e).getBounds(), juce::Rectangle<int> (300, 156, 400, 18));

    // Cards are 306 wide with 16 px gaps: 24 + 306 + 16 = 346 and 346 + 306 + 16 = 668; y 207 plus
    // height 477 ends at 684.
    const int xs[] = { 24, 346, 668 };
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (Probe::card (e, k).getBounds(), juce::Rectangle<int> (xs[k], 207, 306, 477)) << "card " << k;
}

TEST_F (EditorFixture, ShowsTheProjectLogoCompiledIntoTheBinary)
{
    // The picture travels inside the binary; it must be the project's file, pixel for
    // pixel, whatever the working folder or install location.
    const auto asset = juce::File (HALVIX_TEST_SOURCE_DIR).getSiblingFile ("assets").getChildFile ("cat.png");
    // The asset is decoded from the source tree independently, so the shown image can be compared
    // pixel for pixel.
    const auto expected = juce::ImageFileFormat::loadFrom (asset);
    ASSERT_TRUE (expected.isValid()) << asset.getFullPathName();

    auto& e = open();
    const auto shown = Probe::logo (e).getImage();
    ASSERT_TRUE (shown.isValid()) << "no logo";
    ASSERT_EQ (shown.getBounds(), expected.getBounds());
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            ASSERT_EQ (shown.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << ", " << y;
    EXPECT_EQ (Probe::logo (e).getImagePlacement().getFlags(), juce::RectanglePlacement::centred);
}

TEST_F (EditorFixture, StartsWithItsControlsInTheirInitialState)
{
    auto& e = open();

    EXPECT_EQ (Probe::title (e).getText(), "halvix");

    auto& model = Probe::model (e);
    // Item ids are one-based, so selected id 3 is the third engine.
    ASSERT_EQ (model.getNumItems(), 4);
    const char* engines[] = { "ZENTRI", "ORVELL", "BRISKO", "TANDU" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (model.getItemText (i), engines[i]);
        EXPECT_EQ (model.getItemId (i), i + 1);
    }
    EXPECT_EQ (model.getSelectedId(), 3) << "the default engine is Brisko";

    auto& key = Probe::key (e);
    // Each pitch class from C has a major then a minor item with id = index + 1: id 4 is index 3,
    // C# minor; id 19 is index 18, A major.
    ASSERT_EQ (key.getNumItems(), 24);
    EXPECT_EQ (key.getItemText (0), "C major");
    EXPECT_EQ (key.getItemText (5), "D minor");
    EXPECT_EQ (key.getItemText (23), "B minor");
    EXPECT_EQ (key.getSelectedId(), 4);
    EXPECT_EQ (key.getText(), "C# minor");
    // The key box is disabled whenever the RANDOM toggle is on.
    EXPECT_FALSE (key.isEnabled()) << "RANDOM starts on";

    EXPECT_EQ (Probe::bpm (e).getText(), "148");
    EXPECT_TRUE (Probe::random (e).getToggleState());
    EXPECT_EQ (Probe::generate (e).getButtonText(), "GENERATE TOP 3");
    EXPECT_EQ (Probe::status (e).getText(), "Ready");
    EXPECT_EQ (Probe::metrics (e).getText(), "0 generations");

    for (int k = 0; k < 3; ++k)
    {
        EXPECT_FALSE (Probe::card (e, k).showsVariation());
        // Each empty card is a placeholder numbered with its one-based slot.
        EXPECT_EQ (Probe::card (e, k).getPlaceholderIndex(), k + 1);
    }
}

TEST_F (EditorFixture, SelectsTheSavedEngineIgnoringCase)
{
    {
        // The processor's shared state is read and written under stateLock, here and in the tests
        // below.
        const juce::ScopedLock lock (processor->stateLock);
        // Lower case on purpose: the editor must still select the "TANDU" item, id 4.
        processor->activeEngineModel = "tandu";
    }
    EXPECT_EQ (Probe::model (open()).getSelectedId(), 4);
}

TEST_F (EditorFixture, RandomSwitchDisablesTheKeySelector)
{
    auto& e = open();
    auto& random = Probe::random (e);

    // triggerClick is delivered through the message queue, so messages are pumped before the state
    // is checked.
    random.triggerClick();
    pumpMessages (30);
    EXPECT_FALSE (random.getToggleState());
    EXPECT_TRUE (Probe::key (e).isEnabled());

    random.triggerClick();
    pumpMessages (30);
    EXPECT_FALSE (Probe::key (e).isEnabled());
}

TEST_F (EditorFixture, ChoosingAnEngineSavesItAndSaysSo)
{
    auto& e = open();
    // A synchronous notification runs the editor's change handler before this call returns, so the
    // checks below need no message pumping.
    Probe::model (e).setSelectedId (1, juce::sendNotificationSync);

    {
        const juce::ScopedLock lock (processor->stateLock);
        // The stored name and the status text are title case, although the item reads ZENTRI.
        EXPECT_EQ (processor->activeEngineModel, "Zentri");
    }
    EXPECT_EQ (readState()["active_engine_model"].toString(), "Zentri");
    EXPECT_EQ (Probe::status (e).getText(), "Zentri engine selected");
}

//==============================================================================
TEST (VariationCard, ShowsAVariationAndLaysItOutAtOnce)
{
    VariationCardComponent card;
    // The card's normal size in the editor's three-column row.
    card.setBounds (0, 0, 306, 477);

    EXPECT_FALSE (card.showsVariation());
    EXPECT_EQ (card.getHeaderLabel().getText(), "");
    EXPECT_EQ (card.getNameLabel().getText(), "");

    // A rank-2 variation with a MIDI path; the file need not exist for labels and layout.
    card.setVariation (makeVariation (2, "Cloud Window", juce::File ("/tmp/x.mid")));

    EXPECT_TRUE (card.showsVariation());
    EXPECT_EQ (card.getHeaderLabel().getText(), "#2");
    // The header colour depends on the rank; this is the rank-2 colour.
    EXPECT_EQ (card.getHeaderLabel().findColour (juce::Label::textColourId), juce::Colour (0xff8b5cf6));
    EXPECT_EQ (card.getNameLabel().getText(), "Cloud Window");
    EXPECT_EQ (card.getHintLabel().getText(), "drag midi");
    EXPECT_EQ (card.getMidiPath(), "/tmp/x.mid");
    EXPECT_EQ (card.getDetailsLabel().getText(),
               "1. C#min7 | [C#3, E3, G#3, B3] | 4.00 beats | velocity 68-90\n"
               "2. Cmaj | [C4] | 2.00 beats | velocity 70-92");
    // Details are filled in at once but shown only while the card is expanded.
    EXPECT_FALSE (card.getDetailsLabel().isVisible());

    // Labels are inset 16 px each side: 306 - 32 = 274.
    EXPECT_EQ (card.getHeaderLabel().getBounds(), juce::Rectangle<int> (16, 14, 274, 20));
    EXPECT_EQ (card.getNameLabel().getBounds(), juce::Rectangle<int> (16, 38, 274, 22));
    EXPECT_EQ (card.getHintLabel().getBounds(), juce::Rectangle<int> (16, 445, 274, 18));

    // Widened to the expanded width first, so the new layout uses 460 - 32 = 428.
    card.setBounds (0, 0, 460, 477);
    card.setExpanded (true);
    EXPECT_TRUE (card.getDetailsLabel().isVisible());
    EXPECT_EQ (card.getHeaderLabel().getBounds(), juce::Rectangle<int> (16, 14, 428, 20));
    EXPECT_EQ (card.getNameLabel().getBounds(), juce::Rectangle<int> (16, 38, 428, 22));
    // Details run from y 68 to 68 + 391 = 459, and the hint is given empty bounds while expanded.
    EXPECT_EQ (card.getDetailsLabel().getBounds(), juce::Rectangle<int> (16, 68, 428, 391));
    EXPECT_TRUE (card.getHintLabel().getBounds().isEmpty());

    // Returning to a placeholder clears expansion, MIDI path and details.
    card.setPlaceholder (3);
    EXPECT_FALSE (card.showsVariation());
    EXPECT_FALSE (card.isExpanded());
    EXPECT_EQ (card.getPlaceholderIndex(), 3);
    EXPECT_EQ (card.getMidiPath(), "");
    EXPECT_EQ (card.getDetailsLabel().getText(), "");
    EXPECT_FALSE (card.getDetailsLabel().isVisible());
}

TEST (VariationCard, EmptyChordListGivesEmptyDetails)
{
    EXPECT_EQ (VariationCardComponent::describeChords ({}), "");
}

TEST (VariationCard, PlaceholderPaintsOnlyItsBorderAndNumber)
{
    VariationCardComponent card;
    card.setBounds (0, 0, 306, 477);
    card.setPlaceholder (2);

    // A transparent image, so any alpha above zero was painted by the card.
    juce::Image image (juce::Image::ARGB, 306, 477, true);
    {
        juce::Graphics g (image);
        // Paints children too, so the number label counts.
        card.paintEntireComponent (g, false);
    }

    // A point well inside the card that a placeholder leaves unpainted.
    EXPECT_EQ (pixelOf (image, 40, 100).getAlpha(), 0) << "a placeholder has no fill";
    // The left edge halfway down, where the border runs.
    EXPECT_GT (pixelOf (image, 0, 240).getAlpha(), 0) << "border";

    // The number, in textDisabled, somewhere around the centre.
    bool numberDrawn = false;
    // Searches a 26 by 40 box around the card's centre for a nearly opaque pixel.
    for (int y = 220; y < 260 && ! numberDrawn; ++y)
        for (int x = 140; x < 166 && ! numberDrawn; ++x)
            numberDrawn = pixelOf (image, x, y).getAlpha() > 200;
    EXPECT_TRUE (numberDrawn);
}

TEST (VariationCard, RevealAlphaFadesWhatTheCardPaints)
{
    VariationCardComponent card;
    card.setBounds (0, 0, 200, 200);
    card.setVariation (makeVariation (1, "A"));

    // Paints only the card itself, without children, into a fresh transparent image and reads the
    // centre alpha.
    const auto alphaAt = [&card] (float reveal)
    {
        card.setRevealAlpha (reveal);
        juce::Image image (juce::Image::ARGB, 200, 200, true);
        juce::Graphics g (image);
        card.paint (g);
        return (int) image.getPixelAt (100, 100).getAlpha();
    };

    EXPECT_EQ (alphaAt (1.0f), 255);
    EXPECT_EQ (alphaAt (0.0f), 0);
    // 0.45 × 255 = 114.75, so 115 with a little room for rounding.
    EXPECT_NEAR (alphaAt (0.45f), 115, 2);
}

namespace
{
    // Records the path instead of starting a platform drag and reports the first `refusals`
    // attempts as failed: with refusals 2, calls one and two return false and the third returns
    // true.
    struct DragRecordingCard : public VariationCardComponent
    {
        juce::StringArray drags;
        int refusals = 0; // how many drag attempts the platform turns down first
        bool beginFileDrag (const juce::String& path) override
        {
            drags.add (path);
            return drags.size() > refusals;
        }
    };
} // namespace

TEST (VariationCard, StartsOneFileDragPastFivePixels)
{
    test::ScopedTemporaryHome home;
    const auto midi = home.dir().getChildFile ("rank_1.mid");
    // Only needs to be a real, non-empty file.
    ASSERT_TRUE (midi.replaceWithText ("MThd"));

    DragRecordingCard card;
    card.setBounds (0, 0, 306, 477);
    int clicks = 0;
    // Counts presses reported to the owner; the editor uses this callback to expand cards.
    card.onCardClicked = [&clicks] (VariationCardComponent*)
    { ++clicks; };

    const juce::Point<float> down (100.0f, 100.0f);

    // Placeholders report the press but never drag.
    card.mouseDown (mouseAt (card, down, down));
    card.mouseDrag (mouseAt (card, down, { 150.0f, 100.0f }));
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (card.drags.isEmpty());

    card.setVariation (makeVariation (1, "A", midi));
    card.mouseDown (mouseAt (card, down, down));
    EXPECT_EQ (clicks, 2) << "the click is reported before any drag";

    // A move of (3, 4) is 5 px from the press, which does not start a drag.
    card.mouseDrag (mouseAt (card, down, { 103.0f, 104.0f })); // exactly 5 px
    EXPECT_TRUE (card.drags.isEmpty());
    // A move of 6 px is past the threshold; the path handed over is the full path of the MIDI
    // file.
    card.mouseDrag (mouseAt (card, down, { 106.0f, 100.0f }));
    ASSERT_EQ (card.drags.size(), 1);
    EXPECT_EQ (card.drags[0], midi.getFullPathName());
    card.mouseDrag (mouseAt (card, down, { 140.0f, 100.0f }));
    EXPECT_EQ (card.drags.size(), 1) << "one drag per press";

    // A file that has gone, or a folder, is not dragged.
    midi.deleteFile();
    card.mouseDown (mouseAt (card, down, down));
    card.mouseDrag (mouseAt (card, down, { 140.0f, 100.0f }));
    card.setVariation (makeVariation (1, "A", home.dir()));
    card.mouseDown (mouseAt (card, down, down));
    card.mouseDrag (mouseAt (card, down, { 140.0f, 100.0f }));
    // Still the single path recorded before the file was removed.
    EXPECT_EQ (card.drags.size(), 1);
}

TEST (VariationCard, RefusedDragIsTriedAgainOnTheNextMove)
{
    test::ScopedTemporaryHome home;
    const auto midi = home.dir().getChildFile ("rank_1.mid");
    ASSERT_TRUE (midi.replaceWithText ("MThd"));

    DragRecordingCard card;
    // Two refusals before an attempt is accepted.
    card.refusals = 2;
    card.setBounds (0, 0, 306, 477);
    card.setVariation (makeVariation (1, "A", midi));

    const juce::Point<float> down (100.0f, 100.0f);
    card.mouseDown (mouseAt (card, down, down));
    // Every move is past 5 px, so each one tries again until an attempt succeeds: attempts on
    // moves one, two and three, none on the fourth.
    for (const auto x : { 110.0f, 120.0f, 130.0f, 140.0f })
        card.mouseDrag (mouseAt (card, down, { x, 100.0f }));
    EXPECT_EQ (card.drags.size(), 3) << "two refusals, then one drag that started, then no more";

    // A new press resets the one-drag-per-press rule.
    card.mouseDown (mouseAt (card, down, down));
    card.mouseDrag (mouseAt (card, down, { 110.0f, 100.0f }));
    EXPECT_EQ (card.drags.size(), 4) << "a new press drags again";
}

TEST (ExternalFileDrag, FileUrisArePercentEncoded)
{
    // Letters, digits, '/', '~', '-', '_' and '.' pass through; a space becomes %20, each byte of
    // a non-ASCII character becomes one upper-case %XX, and characters that mean something in a
    // URI are encoded.
    const struct
    {
        const char* path;
        const char* uri;
    } cases[] = {
        { "/tmp/run/rank_1_cloud_window.mid", "file:///tmp/run/rank_1_cloud_window.mid" },
        { "/home/ana maria/M\xc3\xbasica/a~b-c.mid", "file:///home/ana%20maria/M%C3%BAsica/a~b-c.mid" },
        { "/x/100%+#?;,'&=.mid", "file:///x/100%25%2B%23%3F%3B%2C%27%26%3D.mid" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fileUriForPath (juce::String::fromUTF8 (c.path)), c.uri) << c.path;
}

//==============================================================================
TEST_F (EditorFixture, ClickedCardExpandsAndCollapses)
{
    auto& e = open();
    auto& second = Probe::card (e, 1);

    // Calls the card's click callback directly, as its mouse handler would.
    second.onCardClicked (&second);
    EXPECT_FALSE (second.isExpanded()) << "placeholders ignore clicks";
    EXPECT_EQ (second.getWidth(), 306);

    // Three variations, so every card can expand.
    Probe::render (e, { makeVariation (1, "A"), makeVariation (2, "B"), makeVariation (3, "C") });

    second.onCardClicked (&second);
    EXPECT_TRUE (second.isExpanded());
    // The clicked card gets 460 and the others 230, still 16 px apart: 24 + 230 + 16 = 270 and 270
    // + 460 + 16 = 746.
    const int expandedX[] = { 24, 270, 746 };
    const int expandedW[] = { 230, 460, 230 };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (Probe::card (e, k).getX(), expandedX[k]);
        EXPECT_EQ (Probe::card (e, k).getWidth(), expandedW[k]);
        EXPECT_EQ (Probe::card (e, k).getY(), 207);
        EXPECT_EQ (Probe::card (e, k).getHeight(), 477);
    }

    // Clicking another card moves the expansion there.
    auto& first = Probe::card (e, 0);
    first.onCardClicked (&first);
    EXPECT_TRUE (first.isExpanded());
    EXPECT_FALSE (second.isExpanded());
    EXPECT_EQ (first.getWidth(), 460);

    // Clicking the expanded card again collapses it and restores the even 306-wide row.
    first.onCardClicked (&first);
    EXPECT_FALSE (first.isExpanded());
    const int xs[] = { 24, 346, 668 };
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (Probe::card (e, k).getX(), xs[k]);
        EXPECT_EQ (Probe::card (e, k).getWidth(), 306);
    }
}

TEST_F (EditorFixture, CardsFadeInOneAfterAnother)
{
    auto& e = open();
    // Two results: the third slot becomes placeholder 3 but still takes part in the fade.
    Probe::render (e, { makeVariation (1, "A"), makeVariation (2, "B") });

    EXPECT_TRUE (Probe::card (e, 0).showsVariation());
    EXPECT_TRUE (Probe::card (e, 1).showsVariation());
    EXPECT_FALSE (Probe::card (e, 2).showsVariation());
    EXPECT_EQ (Probe::card (e, 2).getPlaceholderIndex(), 3);
    ASSERT_TRUE (Probe::revealActive (e));

    // Progress of each card after tick t: card 1 moves from tick 0, card 2 from
    // tick 3, card 3 from tick 6, 0.15 a tick.
    const auto expected = [] (int card, int tick)
    {
        const int start[] = { 0, 3, 6 };
        const auto steps = tick - start[card] + 1;
        return steps <= 0 ? 0.0f : std::min (1.0f, 0.15f * (float) steps);
    };

    for (int tick = 0; tick < 13; ++tick)
    {
        ASSERT_TRUE (Probe::revealActive (e)) << "ended early, before tick " << tick;
        Probe::tick (e);
        for (int k = 0; k < 3; ++k)
        {
            EXPECT_NEAR (Probe::reveal (e, k), expected (k, tick), 1.0e-5) << "card " << k << " tick " << tick;
            // The card's paint alpha is exactly the editor's progress for it.
            EXPECT_FLOAT_EQ (Probe::card (e, k).getRevealAlpha(), Probe::reveal (e, k));
        }
    }
    EXPECT_FALSE (Probe::revealActive (e)) << "the reveal takes 13 ticks";

    // An empty result list restores placeholders and starts no fade.
    Probe::render (e, {});
    EXPECT_FALSE (Probe::revealActive (e));
    EXPECT_FALSE (Probe::card (e, 0).showsVariation());
}

TEST_F (EditorFixture, TimerAdvancesAndWrapsThePhase)
{
    auto& e = open();
    // Each step adds 0.035, so two steps give 0.07.
    Probe::tick (e);
    Probe::tick (e);
    EXPECT_NEAR (Probe::phase (e), 0.07f, 1.0e-6);
    EXPECT_FLOAT_EQ (Probe::laf (e).getPhase(), Probe::phase (e));

    // Set just below the wrap point: 628.3 + 0.035 = 628.335, which is past 628.3185, so the
    // wrapped phase is 628.335 - 628.3185 = 0.0165.
    Probe::phase (e) = 628.3f;
    Probe::tick (e);
    EXPECT_NEAR (Probe::phase (e), 628.3f + 0.035f - 628.3185f, 1.0e-3);
}

//==============================================================================
TEST_F (EditorFixture, GenerateFillsTheCardsAndCountsTheRun)
{
    auto& e = open();
    // Below the tempo range; the click clamps it to 50 and writes the clamped value back into the
    // box.
    Probe::bpm (e).setText ("5", false);

    Probe::clickGenerate (e);
    // While the run is pending the button is disabled, relabelled and the status cleared.
    EXPECT_FALSE (Probe::generate (e).isEnabled());
    EXPECT_EQ (Probe::generate (e).getButtonText(), "GENERATING...");
    EXPECT_EQ (Probe::status (e).getText(), "");
    EXPECT_EQ (Probe::bpm (e).getText(), "50");

    finishPostedRun();
    ASSERT_TRUE (Probe::generate (e).isEnabled());
    EXPECT_EQ (Probe::generate (e).getButtonText(), "GENERATE TOP 3");
    ASSERT_TRUE (Probe::status (e).getText().startsWith ("Done | Key ")) << Probe::status (e).getText();
    EXPECT_TRUE (Probe::status (e).getText().contains ("| Vibe Emotional |"));
    EXPECT_EQ (Probe::metrics (e).getText(), "1 generations");

    std::vector<VariationData> last;
    {
        const juce::ScopedLock lock (processor->stateLock);
        // Copied under the lock so the card checks run on a stable snapshot.
        last = processor->lastVariations;
    }
    ASSERT_EQ (last.size(), 3u);
    for (int k = 0; k < 3; ++k)
    {
        const auto& card = Probe::card (e, k);
        EXPECT_TRUE (card.showsVariation());
        EXPECT_EQ (card.getHeaderLabel().getText(), "#" + juce::String (k + 1));
        EXPECT_EQ (card.getNameLabel().getText(), last[(size_t) k].templateName);
        EXPECT_EQ (card.getMidiPath(), last[(size_t) k].midiFile.getFullPathName());
        EXPECT_TRUE (juce::File (card.getMidiPath()).existsAsFile());
        // The cards are filled at once and then fade in over later timer steps.
        EXPECT_LT (card.getRevealAlpha(), 1.0f) << "fading in";
    }
    EXPECT_TRUE (Probe::revealActive (e));
    // The run's count is written to the state file as well as shown.
    EXPECT_EQ ((int) readState()["total_generations"], 1);

    // A tempo above the range is clamped too.
    Probe::bpm (e).setText ("300", false);
    Probe::clickGenerate (e);
    EXPECT_EQ (Probe::bpm (e).getText(), "220");
    finishPostedRun();
    EXPECT_EQ (Probe::metrics (e).getText(), "2 generations");
}

TEST_F (EditorFixture, AProjectReopensWithTheCardsKeyTempoAndSwitchItShowed)
{
    juce::MemoryBlock saved;
    std::vector<VariationData> shown;
    {
        auto& e = open();
        // Turns RANDOM off, which enables the key box, before a key is chosen.
        Probe::random (e).triggerClick();
        Probe::key (e).setSelectedId (19, juce::sendNotificationSync); // A major
        // Sent with notification so the editor's text handler stores the tempo; the pump delivers
        // anything the toggle click queued.
        Probe::bpm (e).setText ("97", true);
        pumpMessages (30);
        Probe::clickGenerate (e);
        finishPostedRun();
        ASSERT_TRUE (Probe::generate (e).isEnabled());
        {
            const juce::ScopedLock lock (processor->stateLock);
            shown = processor->lastVariations;
        }
        ASSERT_EQ (shown.size(), 3u);
        // The project blob is taken after the run, so it holds the cards that were shown.
        processor->getStateInformation (saved);
    }
    editor.reset();
    // A fresh processor over the same home, loaded from the blob, as a host would reopen the
    // project.
    processor = std::make_unique<HalvixAudioProcessor> (home.location());
    processor->setStateInformation (saved.getData(), (int) saved.getSize());

    auto& e = open();
    EXPECT_EQ (Probe::key (e).getText(), "A major");
    EXPECT_EQ (Probe::key (e).getSelectedId(), 19);
    EXPECT_TRUE (Probe::key (e).isEnabled());
    EXPECT_EQ (Probe::bpm (e).getText(), "97");
    EXPECT_FALSE (Probe::random (e).getToggleState());
    EXPECT_EQ (Probe::status (e).getText(), "Last run of this project restored");
    EXPECT_EQ (Probe::metrics (e).getText(), "1 generations");
    for (int k = 0; k < 3; ++k)
    {
        const auto& card = Probe::card (e, k);
        ASSERT_TRUE (card.showsVariation()) << k;
        EXPECT_EQ (card.getHeaderLabel().getText(), "#" + juce::String (k + 1));
        EXPECT_EQ (card.getNameLabel().getText(), shown[(size_t) k].templateName);
        EXPECT_EQ (card.getMidiPath(), shown[(size_t) k].midiFile.getFullPathName());
        EXPECT_EQ (card.getDetailsLabel().getText(), VariationCardComponent::describeChords (shown[(size_t) k].chords));
    }

    // What the window shows is what the project saves again.
    juce::MemoryBlock again;
    processor->getStateInformation (again);
    // Saving again right after a restore must give the same bytes.
    EXPECT_EQ (again, saved);
}

TEST_F (EditorFixture, AnOpenWindowShowsAStateLoadedIntoItAndADefaultOne)
{
    juce::MemoryBlock saved;
    {
        // A second processor in the same home produces a real result to put in a saved state.
        HalvixAudioProcessor other (home.location());
        juce::String error;
        ASSERT_TRUE (other.generateTop3 ("D minor", false, 120, "Emotional", error)) << error;
        const juce::ScopedLock lock (other.stateLock);
        // Only the first card is stored, so slots two and three must come back as placeholders.
        other.session.cards[0] = other.lastVariations[0];
        other.session.key = "D minor";
        other.session.bpm = 120;
        other.session.randomKey = false;
        other.getStateInformation (saved);
    }

    auto& e = open();
    // Loaded while the editor is already open.
    processor->setStateInformation (saved.getData(), (int) saved.getSize());
    // One timer step is enough for the open editor to show the loaded state.
    Probe::tick (e);

    EXPECT_EQ (Probe::key (e).getText(), "D minor");
    EXPECT_EQ (Probe::bpm (e).getText(), "120");
    EXPECT_FALSE (Probe::random (e).getToggleState());
    EXPECT_TRUE (Probe::card (e, 0).showsVariation());
    EXPECT_FALSE (Probe::card (e, 1).showsVariation());
    EXPECT_EQ (Probe::card (e, 1).getPlaceholderIndex(), 2);

    // An empty state (nothing saved) brings back the first start's window.
    processor->setStateInformation (nullptr, 0);
    Probe::tick (e);
    EXPECT_EQ (Probe::key (e).getText(), "C# minor");
    EXPECT_EQ (Probe::bpm (e).getText(), "148");
    EXPECT_TRUE (Probe::random (e).getToggleState());
    EXPECT_FALSE (Probe::key (e).isEnabled());
    for (int k = 0; k < 3; ++k)
        EXPECT_FALSE (Probe::card (e, k).showsVariation());
}

TEST_F (EditorFixture, FailedRunWarnsAndLeavesTheCards)
{
    // The warning box is a real window.
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    // Set before any window opens, since an X error can happen as soon as the warning box is
    // created.
    ignoreXErrors();

    auto& e = open();
    // A single card is shown, to check that a failed run leaves it untouched.
    Probe::render (e, { makeVariation (1, "Kept") });

    Probe::random (e).setToggleState (false, juce::dontSendNotification);
    // RANDOM is off, so this key name, which is not in the list, is what the run is asked for.
    Probe::key (e).setText ("H major", juce::dontSendNotification);

    Probe::clickGenerate (e);
    finishPostedRun();

    EXPECT_TRUE (Probe::generate (e).isEnabled());
    EXPECT_EQ (Probe::generate (e).getButtonText(), "GENERATE TOP 3");
    EXPECT_EQ (Probe::status (e).getText(), "Generation failed");
    // The failed run is not counted.
    EXPECT_EQ (Probe::metrics (e).getText(), "0 generations");
    EXPECT_EQ (Probe::card (e, 0).getNameLabel().getText(), "Kept");
    EXPECT_FALSE (Probe::card (e, 1).showsVariation());

    // Lets the warning box come up as a modal component.
    pumpMessages (50);
    auto* alert = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (alert, nullptr) << "no warning box";
    EXPECT_EQ (alert->getName(), "halvix");
}

TEST_F (EditorFixture, RunWaitsForAFrameShowingThePendingButton)
{
    // The run blocks the message thread, so nothing is painted while it lasts: the
    // pending button must have been painted in a window on screen before it starts,
    // even where a repaint only happens on the display's own schedule.
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display";
    ignoreXErrors();

    auto& e = open();

    // A see-through child over the button notes what each frame showed.
    struct FrameWitness : public juce::Component
    {
        // Called from paint, so each frame drawn over the button is seen.
        std::function<void()> onPaint;
        void paint (juce::Graphics&) override { onPaint(); }
    } witness;
    // The witness must not take clicks meant for the button beneath it.
    witness.setInterceptsMouseClicks (false, false);
    witness.setBounds (Probe::generate (e).getBounds());
    e.addAndMakeVisible (witness);

    int pendingFramesBeforeRun = 0;
    witness.onPaint = [&]
    {
        const juce::ScopedLock lock (processor->stateLock);
        // A frame counts only if it showed the pending label before any generation was recorded.
        if (Probe::generate (e).getButtonText() == "GENERATING..." && processor->totalGenerations == 0)
            ++pendingFramesBeforeRun;
    };

    // Puts the editor in a real window so painting happens on the display's schedule.
    e.addToDesktop (0);
    e.setVisible (true);
    for (int i = 0; i < 100 && ! e.isShowing(); ++i)
        pumpMessages (20);
    ASSERT_TRUE (e.isShowing());
    pumpMessages (100);

    Probe::clickGenerate (e);
    {
        const juce::ScopedLock lock (processor->stateLock);
        // Zero right after the click proves the click only posted the run.
        EXPECT_EQ (processor->totalGenerations, 0) << "the click ran the generation itself";
    }
    finishPostedRun();

    ASSERT_TRUE (Probe::generate (e).isEnabled()) << "the run never finished";
    EXPECT_EQ (Probe::metrics (e).getText(), "1 generations");
    EXPECT_GT (pendingFramesBeforeRun, 0) << "the run started before a frame showed GENERATING...";
}

TEST_F (EditorFixture, RunPostedToAClosedEditorIsDropped)
{
    auto& e = open();
    Probe::clickGenerate (e);
    // The editor goes before the posted run can be delivered.
    editor.reset();

    pumpMessages (100);

    const juce::ScopedLock lock (processor->stateLock);
    EXPECT_EQ (processor->totalGenerations, 0);
    // Nothing ran, so neither the count nor the stored results changed.
    EXPECT_TRUE (processor->lastVariations.empty());
}

//==============================================================================
TEST_F (EditorFixture, AccentClickRecoloursAndSaves)
{
    auto& e = open();
    auto& dots = Probe::dots (e);
    // Dot 0 is the one selected with the default accent.
    ASSERT_TRUE (dots[0]->isSelected());

    // A press at the centre of the 14 by 14 dot.
    dots[3]->mouseDown (mouseAt (*dots[3], { 7.0f, 7.0f }, { 7.0f, 7.0f }));

    const juce::Colour rose (0xfff43f5e);
    auto& laf = Probe::laf (e);
    EXPECT_EQ (laf.getAccent(), rose);
    // The accent is also pushed into the outline and popup-menu colours, with white text on the
    // highlight.
    EXPECT_EQ (laf.findColour (juce::TextEditor::focusedOutlineColourId), rose);
    EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedBackgroundColourId), rose);
    EXPECT_EQ (laf.findColour (juce::PopupMenu::highlightedTextColourId), juce::Colours::white);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (dots[i]->isSelected(), i == 3) << "dot " << i;

    EXPECT_EQ (processor->themeAccentIndex, 3);
    EXPECT_EQ ((int) readState()["theme_accent_index"], 3);

    // The GENERATE button's right end is drawn in the accent itself.
    const auto snapshot = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    // A point inside the GENERATE button, 10 px from its right edge (it spans x 340 to 660, y 94
    // to 146).
    const auto c = snapshot.getPixelAt (650, 120);
    EXPECT_GT (c.getRed(), 200);
    EXPECT_LT (c.getGreen(), 110);
}

TEST_F (EditorFixture, EngineSelectorLabelStaysHiddenBeforeTheWindowIsShown)
{
    // The box draws the engine name itself; its label must not paint a second copy,
    // even in a window that was never put on screen (and so never laid out again).
    auto& e = open();
    auto& combo = Probe::model (e);
    // The combo box's own text label, found among its children.
    juce::Label* label = nullptr;
    for (auto* child : combo.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;

    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->getText(), combo.getText());
    // Inset 24 px left and right and 1 px top and bottom inside the box.
    EXPECT_EQ (label->getBounds(), juce::Rectangle<int> (24, 1, combo.getWidth() - 48, combo.getHeight() - 2));
    // A transparent text colour keeps the label from painting over the box's own drawing.
    EXPECT_TRUE (label->findColour (juce::Label::textColourId).isTransparent());
}

TEST_F (EditorFixture, AnAnimationFramePaintsWhatAWholePaintDoes)
{
    auto& e = open();
    Probe::phase (e) = 2.0f;
    // The editor's phase and the look-and-feel's phase are set together, as a timer step would
    // leave them.
    Probe::laf (e).setPhase (2.0f);

    // The two areas the timer marks, painted alone into a buffer the size of the
    // window (as the window system keeps it), at normal and double pixel density.
    juce::RectangleList<int> frameArea;
    frameArea.add (Probe::model (e).getBounds());
    // The button area grown by 34 by 24 px covers its glow, then is kept inside the window.
    frameArea.add (Probe::generate (e).getBounds().expanded (34, 24).getIntersection (e.getLocalBounds()));

    for (const int scale : { 1, 2 })
    {
        const auto paint = [&] (const juce::RectangleList<int>& clip)
        {
            // The buffer is in physical pixels; the clip is scaled to match and the transform maps
            // logical coordinates onto it.
            juce::Image image (juce::Image::ARGB, e.getWidth() * scale, e.getHeight() * scale, true);
            auto physicalClip = clip;
            physicalClip.scaleAll (scale);
            juce::LowLevelGraphicsSoftwareRenderer context (image, {}, physicalClip);
            context.addTransform (juce::AffineTransform::scale ((float) scale));
            juce::Graphics g (context);
            e.paintEntireComponent (g, true);
            return image;
        };

        const auto whole = paint (juce::RectangleList<int> (e.getLocalBounds()));
        const auto frame = paint (frameArea);

        int compared = 0, differing = 0;
        for (const auto& r : frameArea)
            for (int y = r.getY() * scale; y < r.getBottom() * scale; y += 2)
                for (int x = r.getX() * scale; x < r.getRight() * scale; x += 2, ++compared)
                    if (whole.getPixelAt (x, y) != frame.getPixelAt (x, y))
                        ++differing;

        EXPECT_GT (compared, 10000) << "scale " << scale;
        EXPECT_EQ (differing, 0) << "scale " << scale;
    }
}

TEST_F (EditorFixture, StoredAccentIsRestoredAndBadOnesFallBack)
{
    struct Case
    {
        // stored is the saved accent index and selected the palette entry the editor must pick.
        int stored, selected;
    };
    // 4 is valid; 6 is one past the six dots and -1 is below, so both fall back to 0.
    for (const auto& c : { Case { 4, 4 }, Case { 6, 0 }, Case { -1, 0 } })
    {
        processor->themeAccentIndex = c.stored;
        auto& e = open();
        EXPECT_EQ (Probe::laf (e).getAccent(), accentPalette[(size_t) c.selected]) << c.stored;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (Probe::dots (e)[i]->isSelected(), i == c.selected) << c.stored;
        // Each case opens a fresh editor that reads the stored index.
        editor.reset();
    }
}

TEST_F (EditorFixture, ChosenBackgroundIsShownAndSaved)
{
    const auto picture = home.dir().getChildFile ("bg.png");
    {
        // A small blank picture written as a real PNG file.
        juce::Image image (juce::Image::RGB, 40, 20, true);
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    auto& e = open();
    EXPECT_FALSE (Probe::background (e).isValid());

    // Cancelled, or a file that is not there: nothing changes.
    Probe::chooseBackground (&e, juce::File());
    Probe::chooseBackground (&e, home.dir().getChildFile ("missing.png"));
    EXPECT_FALSE (Probe::background (e).isValid());
    EXPECT_TRUE (processor->themeBgImage.isEmpty());

    Probe::chooseBackground (&e, picture);
    EXPECT_TRUE (Probe::background (e).isValid());
    // The full path is stored in the processor and the state file.
    EXPECT_EQ (processor->themeBgImage, picture.getFullPathName());
    EXPECT_EQ (readState()["theme_bg_image"].toString(), picture.getFullPathName());

    // The next window brings it back.
    editor.reset();
    EXPECT_TRUE (Probe::background (open()).isValid());

    // A callback whose editor has gone does nothing.
    juce::Component::SafePointer<HalvixAudioProcessorEditor> gone (editor.get());
    editor.reset();
    // Cleared so any write by the callback would show.
    processor->themeBgImage = {};
    Probe::chooseBackground (gone, picture);
    EXPECT_TRUE (processor->themeBgImage.isEmpty());
}

TEST_F (EditorFixture, AMissingBackgroundIsShownOnceItIsBack)
{
    // The picture's folder does not exist yet, as if the drive holding it were gone.
    const auto picture = home.dir().getChildFile ("drive/bg.png");
    const auto elsewhere = home.dir().getChildFile ("bg.png");
    {
        juce::Image image (juce::Image::RGB, 40, 20, true);
        juce::FileOutputStream out (elsewhere);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Saved by an earlier start; the drive holding it is not there now.
    test::writeFile (home.stateFile(), R"({"total_generations": 0, "theme_bg_image": ")" + picture.getFullPathName() + "\"}");
    processor = std::make_unique<HalvixAudioProcessor> (home.location());
    EXPECT_EQ (processor->themeBgImage, picture.getFullPathName());

    auto& e = open();
    EXPECT_FALSE (Probe::background (e).isValid());
    // A missing picture leaves the status untouched.
    EXPECT_EQ (Probe::status (e).getText(), "Ready"); // nothing said

    // Saves meanwhile keep it.
    processor->saveState();
    EXPECT_EQ (readState()["theme_bg_image"].toString(), picture.getFullPathName());

    picture.getParentDirectory().createDirectory();
    // The picture appears at the saved path once the folder is made.
    ASSERT_TRUE (elsewhere.moveFileTo (picture));
    // The open editor checks again on its timer; up to 120 steps are allowed for it.
    for (int tick = 0; tick < 120 && ! Probe::background (e).isValid(); ++tick)
        Probe::tick (e);
    EXPECT_TRUE (Probe::background (e).isValid());
}

TEST_F (EditorFixture, BackgroundCoversTheWindowCentred)
{
    auto& e = open();

    // Green where the picture should show, red in the parts that must be cropped.
    const auto makePicture = [] (int w, int h, juce::Rectangle<int> visible)
    {
        // Red everywhere, green only where the window must show the picture.
        juce::Image image (juce::Image::RGB, w, h, false);
        image.clear (image.getBounds(), juce::Colours::red);
        image.clear (visible, juce::Colour (0xff00ff00));
        return image;
    };
    // Takes a fresh snapshot for each point and asks that green beats red by more than 8.
    const auto greenWins = [&e] (int x, int y)
    {
        const auto c = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
        return (int) c.getGreen() - (int) c.getRed() > 8;
    };

    // 2000 x 1000: scaled by 0.7 and shifted left by 200.
    Probe::setBackground (e, makePicture (2000, 1000, { 280, 0, 1440, 1000 }));
    EXPECT_TRUE (greenWins (2, 195));
    EXPECT_TRUE (greenWins (997, 195));

    // 500 x 1000: scaled by 2 and shifted up by 650.
    Probe::setBackground (e, makePicture (500, 1000, { 0, 320, 500, 360 }));
    EXPECT_TRUE (greenWins (10, 64));
    EXPECT_TRUE (greenWins (10, 697));
}

TEST (EditorGrain, IsTheSameNoiseEveryTime)
{
    const auto a = HalvixAudioProcessorEditor::createGrainImage();
    // A second, independent call must give the same pixels, so the noise seed is fixed and not
    // shared between calls.
    const auto b = HalvixAudioProcessorEditor::createGrainImage();
    ASSERT_EQ (a.getWidth(), 1000);
    ASSERT_EQ (a.getHeight(), 700);

    // JUCE's Random is a 48-bit LCG; the first pixel takes its first two draws.
    juce::uint64 seed = 42;
    const auto nextInt = [&seed] (juce::uint32 bound)
    {
        // One step of the 48-bit generator, starting from the state the grain uses.
        seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
        // Takes the top 32 bits of the state and scales them into the range 0 to bound - 1 with a
        // 64-bit multiply and shift.
        return (int) (((juce::uint64) (juce::uint32) (int) (seed >> 16) * bound) >> 32);
    };
    const auto grey = (juce::uint8) nextInt (256);
    // Alpha is drawn with bound 46, so it is never above 45.
    const auto alpha = (juce::uint8) nextInt (46);

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    // Compared in the image's native pixel layout, so the check covers the stored bytes, not only
    // the colour.
    const auto expected = juce::Colour (grey, grey, grey, alpha).getPixelARGB();
    EXPECT_EQ (reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (0, 0))->getNativeARGB(), expected.getNativeARGB());

    int maxAlpha = 0;
    for (int y = 0; y < 700; ++y)
    {
        // Whole rows compared byte for byte, four bytes per pixel.
        ASSERT_EQ (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), (size_t) 1000 * 4), 0) << "row " << y;
        for (int x = 0; x < 1000; x += 7)
            maxAlpha = std::max (maxAlpha, (int) reinterpret_cast<const juce::PixelARGB*> (da.getPixelPointer (x, y))->getAlpha());
    }
    // Sampling every seventh column still reaches the top value, 45, so the alpha range is used in
    // full.
    EXPECT_EQ (maxAlpha, 45);
}

//==============================================================================
TEST (EditorFonts, KeepSizesStylesAndKerningInAnInstalledFace)
{
    const auto installed = juce::Font::findAllTypefaceNames();
    // Whether one of the preferred faces is installed; if not, a fallback rule picks the family.
    const auto ownText = installed.contains ("Akira Expanded") || installed.contains ("SF Pro Display");
    const auto ownMono = installed.contains ("Akira Expanded") || installed.contains ("SF Mono");
#if JUCE_MAC
    // San Francisco is hidden from the installed families: it is reached by the system-UI
    // name, which the fallback rule must leave alone.
    if (! ownText)
    {
        // Without a preferred face the text family falls back to the system UI font's name.
        EXPECT_EQ (resolvedTextFamily(), juce::Font::getSystemUIFontName());
    }
    if (! ownMono)
    {
        EXPECT_EQ (resolvedMonoFamily(), juce::Font::getDefaultMonospacedFontName());
    }
    EXPECT_EQ (displayFont (20.0f, 1, 0.06f).getTypefaceName(), resolvedTextFamily());
#else
    // Elsewhere the chosen families must be ones that are actually installed.
    EXPECT_TRUE (installed.contains (resolvedTextFamily())) << resolvedTextFamily();
    EXPECT_TRUE (installed.contains (resolvedMonoFamily())) << resolvedMonoFamily();
    // When the named fallback face is present and no preferred face is, the fallback must be
    // chosen.
    if (! ownText && installed.contains ("Inter"))
    {
        EXPECT_EQ (resolvedTextFamily(), "Inter");
    }
    if (! ownMono && installed.contains ("JetBrains Mono"))
    {
        EXPECT_EQ (resolvedMonoFamily(), "JetBrains Mono");
    }
#endif

    struct Case
    {
        juce::Font font;
        float height;
        bool bold;
        float kerning;
    };
    // The second argument is the bold flag; display fonts come out bold even with 0, and monoFont
    // takes no kerning.
    const Case cases[] = {
        { displayFont (20.0f, 1, 0.06f), 20.0f, true, 0.06f },
        { displayFont (14.0f, 0, 0.0f), 14.0f, true, 0.0f }, // display is always bold
        { bodyFont (11.0f, 1, 0.04f), 11.0f, true, 0.04f },
        { bodyFont (13.0f, 0, 0.01f), 13.0f, false, 0.01f },
        { monoFont (11.0f, 0), 11.0f, false, 0.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_EQ (c.font.isBold(), c.bold);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning);
    }
    // The mono font uses the resolved mono family by default.
    EXPECT_EQ (monoFont().getTypefaceName(), resolvedMonoFamily());
}

TEST (EditorFonts, BoldIsTheSameFaceInAHeavierWeight)
{
    // Bold must come from the face the regular text is drawn in (with its metrics), not
    // from whatever the system substitutes for a name it does not know.
    const auto ink = [] (const juce::Font& font)
    {
        // A single-channel image, so each pixel is the text's coverage.
        juce::Image image (juce::Image::SingleChannel, 400, 60, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.setFont (font);
            g.drawSingleLineText ("GENERATE TOP 3", 4, 40);
        }
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        // The summed coverage measures how much ink the text puts down.
        double total = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                total += *pixels.getPixelPointer (x, y);
        return total;
    };

    const auto regular = bodyFont (20.0f, 0, 0.0f);
    const auto bold = bodyFont (20.0f, 1, 0.0f);
    // Bold must put down at least 15% more ink than regular in the same family.
    EXPECT_GT (ink (bold), ink (regular) * 1.15);

    // A substitute face usually shows in its proportions: at 100 px the ascents of two
    // different faces tend to differ by a few pixels.
    EXPECT_NEAR (bodyFont (100.0f, 1, 0.0f).getAscent(), bodyFont (100.0f, 0, 0.0f).getAscent(), 1.0f);
    EXPECT_NEAR (displayFont (100.0f).getAscent(), bodyFont (100.0f, 0, 0.0f).getAscent(), 1.0f);
}

//==============================================================================
namespace
{
    // Draws into a transparent image of the given size and returns it, so tests can read the
    // pixels painted.
    juce::Image drawn (int w, int h, const std::function<void (juce::Graphics&)>& draw)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        draw (g);
        return image;
    }
} // namespace

TEST (HalvixLookAndFeelDrawing, OrdinaryButtonFills)
{
    HalvixLookAndFeel laf;
    juce::TextButton button ("BG");
    button.setBounds (0, 0, 28, 28);

    struct Case
    {
        bool highlighted, down;
        juce::Colour fill;
    };
    // Plain, highlighted, pressed, and both; pressing darkens whichever fill applies by 0.1.
    for (const auto& c : { Case { false, false, bgCard }, Case { true, false, bgCardHover }, Case { false, true, bgCard.darker (0.1f) }, Case { true, true, bgCardHover.darker (0.1f) } })
    {
        const auto image = drawn (28, 28, [&] (juce::Graphics& g)
                                  { laf.drawButtonBackground (g, button, {}, c.highlighted, c.down); });
        // The centre pixel must be exactly the fill colour.
        EXPECT_EQ (image.getPixelAt (14, 14), c.fill) << c.highlighted << c.down;
    }
    // Ordinary buttons use 12 px text.
    EXPECT_EQ (laf.getTextButtonFont (button, 28).getHeight(), 12.0f);
}

TEST (HalvixLookAndFeelDrawing, DisabledGenerateButtonIsDimmed)
{
    HalvixLookAndFeel laf;
    juce::TextButton button ("GENERATE TOP 3");
    button.setBounds (0, 0, 320, 52);
    // The GENERATE button uses 16 px text with extra kerning.
    EXPECT_EQ (laf.getTextButtonFont (button, 52).getHeight(), 16.0f);
    EXPECT_FLOAT_EQ (laf.getTextButtonFont (button, 52).getExtraKerningFactor(), 0.06f);

    // Drawn with a margin, so that the glow ring around the button shows.
    const auto draw = [&]
    {
        return drawn (360, 92, [&] (juce::Graphics& g)
                      {
                          // A 20 px margin each side: the button covers 20 to 340 by 20 to 72, and
                          // (180, 46) is its centre.
                          g.setOrigin (20, 20);
                          laf.drawButtonBackground (g, button, {}, false, false); });
    };
    const auto enabled = draw();
    button.setButtonText ("GENERATING...");
    button.setEnabled (false);
    const auto disabled = draw();

    // Still recognised as the generate button after its text changes to the pending label.
    EXPECT_TRUE (HalvixLookAndFeel::isGenerateButton (button));
    EXPECT_EQ (laf.getTextButtonFont (button, 52).getHeight(), 16.0f);
    EXPECT_EQ (enabled.getPixelAt (180, 46).getAlpha(), 255);
    // Disabled, the body is drawn at about 102 of 255 alpha, roughly 40%.
    EXPECT_NEAR (disabled.getPixelAt (180, 46).getAlpha(), 102, 2);

    // The glow ring, 7 px out at phase 0, only while enabled.
    EXPECT_GT (enabled.getPixelAt (180, 13).getAlpha(), 0);
    EXPECT_EQ (disabled.getPixelAt (180, 13).getAlpha(), 0);
}

TEST (HalvixLookAndFeelDrawing, EnabledGenerateButtonIsOpaqueBetweenItsRoundedEnds)
{
    // The window leaves out the backdrop under this area, so it must be covered in
    // every accent, state and phase.
    HalvixLookAndFeel laf;
    juce::TextButton button ("GENERATE TOP 3");
    button.setBounds (0, 0, 320, 52);
    // 13 px in from each end and 1 px from top and bottom, leaving the 294 by 50 body between the
    // rounded ends.
    const auto inner = button.getLocalBounds().reduced (13, 1);

    for (const auto accent : { juce::Colour (0xff8b5cf6), juce::Colour (0xfff59e0b), juce::Colour (0xff06b6d4) })
        for (const float phase : { 0.0f, 1.0f, 2.5f, 4.0f })
            for (const int state : { 0, 1, 2 })
            {
                laf.setAccent (accent);
                laf.setPhase (phase);
                const auto image = drawn (320, 52, [&] (juce::Graphics& g)
                                          { laf.drawButtonBackground (g, button, {}, state == 1, state == 2); });
                for (int y = inner.getY(); y < inner.getBottom(); y += 3)
                    for (int x = inner.getX(); x < inner.getRight(); x += 7)
                        ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 255) << accent.toString() << " " << phase << " " << state << " at " << x << "," << y;
            }
}

TEST (HalvixLookAndFeelDrawing, RowGradientFillMatchesAPlainGradientFill)
{
    HalvixLookAndFeel laf;

    struct Case
    {
        juce::Colour from, to;
        float opacity;
        int scale;
    };
    // The translucent case runs after an opaque one, so a row left from the earlier
    // frame would show.
    for (const auto& c : { Case { juce::Colour (0xff5b3aa0), juce::Colour (0xff8b5cf6), 1.0f, 1 },
                           Case { juce::Colour (0xff10b981), juce::Colour (0xff0a7a55), 0.4f, 1 },
                           Case { juce::Colour (0xfff43f5e), juce::Colour (0xfff59e0b), 1.0f, 2 } })
    {
        // A horizontal gradient starting and ending beyond the rectangle, with an extra stop at
        // 0.45.
        juce::ColourGradient gradient (c.from, -40.0f, 26.5f, c.to, 350.0f, 26.5f, false);
        gradient.addColour (0.45, c.from.interpolatedWith (c.to, 0.7f));
        gradient.multiplyOpacity (c.opacity);
        // Half-pixel edges, so anti-aliased edges are compared too.
        const juce::Rectangle<float> r (0.5f, 0.5f, 319.0f, 51.0f);

        const auto draw = [&] (bool plain)
        {
            juce::Image image (juce::Image::ARGB, 320 * c.scale, 52 * c.scale, true);
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale ((float) c.scale));
            if (plain)
            {
                g.setGradientFill (gradient);
                g.fillRoundedRectangle (r, 12.0f);
            }
            else
            {
                // The look-and-feel's own horizontal fill, which must match the plain fill within
                // 2 per channel everywhere.
                laf.fillHorizontalGradient (g, gradient, r, 12.0f);
            }
            return image;
        };

        const auto expected = draw (true);
        const auto actual = draw (false);
        int worst = 0;
        for (int y = 0; y < expected.getHeight(); ++y)
            for (int x = 0; x < expected.getWidth(); ++x)
            {
                const auto a = expected.getPixelAt (x, y);
                const auto b = actual.getPixelAt (x, y);
                worst = std::max ({ worst, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()), std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
            }
        EXPECT_LE (worst, 2) << "scale " << c.scale << " opacity " << c.opacity;
    }
}

TEST (HalvixLookAndFeelDrawing, RandomSwitchKnobFollowsTheState)
{
    HalvixLookAndFeel laf;
    juce::ToggleButton toggle ("RANDOM");
    toggle.setBounds (0, 0, 100, 20);

    // On: the knob at x 26 is white and the track at x 8 is the default accent.
    toggle.setToggleState (true, juce::dontSendNotification);
    auto image = drawn (100, 20, [&] (juce::Graphics& g)
                        { laf.drawToggleButton (g, toggle, false, false); });
    EXPECT_EQ (image.getPixelAt (26, 10), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (8, 10), defaultAccent);

    // Off: the knob moves left to x 10 in textDisabled and the track at x 28 shows borderDefault.
    toggle.setToggleState (false, juce::dontSendNotification);
    image = drawn (100, 20, [&] (juce::Graphics& g)
                   { laf.drawToggleButton (g, toggle, false, false); });
    EXPECT_EQ (image.getPixelAt (10, 10), textDisabled);
    EXPECT_EQ (image.getPixelAt (28, 10), borderDefault);
}

TEST (HalvixLookAndFeelDrawing, InactivePopupItemGetsNoHighlight)
{
    HalvixLookAndFeel laf;
    const auto draw = [&] (bool active)
    {
        return drawn (120, 24, [&] (juce::Graphics& g)
                      { laf.drawPopupMenuItem (g, { 0, 0, 120, 24 }, false, active, true, false, false, "X", {}, nullptr, nullptr); });
    };
    EXPECT_GT (draw (true).getPixelAt (100, 12).getAlpha(), 0);
    // An inactive item is not filled even while highlighted; x 100 is away from the item's text.
    EXPECT_EQ (draw (false).getPixelAt (100, 12).getAlpha(), 0);
}

} // namespace halvix
