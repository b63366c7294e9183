/*
 * Shows one result card, either a numbered placeholder or a ranked variation with its template
 * name, a drag hint and a hidden chord list. setPlaceholder and setVariation reset the card's
 * state and label text, and setExpanded shows or hides the chord list. resized lays out the labels
 * only while a variation is shown, and paint draws the card's own shapes faded by revealAlpha.
 * Each press reports to onCardClicked and re-arms the drag. A drag of more than five pixels then
 * hands the MIDI file to the platform, at most once per press.
 */
#include "VariationCardComponent.h"

#include "ExternalFileDrag.h"

#include "HalvixLookAndFeel.h"

namespace halvix
{

namespace
{
    // Sets font, text colour and justification together, so one call can restyle a label when the
    // card switches between states.
    void styleLabel (juce::Label& label, const juce::Font& font, juce::Colour colour, juce::Justification justification)
    {
        label.setFont (font);
        label.setColour (juce::Label::textColourId, colour);
        label.setJustificationType (justification);
    }
} // namespace

VariationCardComponent::VariationCardComponent()
{
    // The details label is added hidden; only setExpanded ever shows it, and only when a variation
    // is present.
    for (auto* label : { &headerLabel, &nameLabel, &hintLabel })
        addAndMakeVisible (*label);
    addChildComponent (detailsLabel);

    // Presses and drags anywhere on the card belong to the card.
    for (auto* label : { &headerLabel, &nameLabel, &hintLabel, &detailsLabel })
        label->setInterceptsMouseClicks (false, false);

    styleLabel (headerLabel, displayFont (14.0f, 1, 0.0f), textSecondary, juce::Justification::centredLeft);
    styleLabel (nameLabel, bodyFont (16.0f, 1, 0.0f), textPrimary, juce::Justification::centredLeft);
    styleLabel (hintLabel, bodyFont (11.0f, 0, 0.02f), textSecondary, juce::Justification::centred);
    styleLabel (detailsLabel, monoFont (11.0f, 0), textSecondary, juce::Justification::topLeft);

    // A new card starts as placeholder 1, so it paints a large "1" until its owner calls
    // setPlaceholder or setVariation.
    setPlaceholder (1);
}

VariationCardComponent::~VariationCardComponent() = default;

// Clears every label and the MIDI path; the placeholder number is drawn by paint, not by a label.
// resized is not called, so the empty labels keep their old bounds.
void VariationCardComponent::setPlaceholder (int number)
{
    hasVariation = false;
    expanded = false;
    placeholderIndex = number;
    midiPath.clear();
    // Resetting the stored variation keeps no chord data from the previous result.
    variation = VariationData();

    for (auto* label : { &headerLabel, &nameLabel, &hintLabel, &detailsLabel })
        label->setText ({}, juce::dontSendNotification);
    detailsLabel.setVisible (false);

    repaint();
}

// Always collapses the card. The stored full path is what mouseDrag later hands to the platform.
void VariationCardComponent::setVariation (const VariationData& v)
{
    hasVariation = true;
    expanded = false;
    midiPath = v.midiFile.getFullPathName();
    variation = v;

    // Rank 3 gives the header "#3". The style is reapplied so the header takes the accent colour
    // instead of the constructor's secondary colour.
    headerLabel.setText ("#" + juce::String (v.rank), juce::dontSendNotification);
    styleLabel (headerLabel, displayFont (14.0f, 1, 0.0f), defaultAccent, juce::Justification::centredLeft);

    nameLabel.setText (v.templateName, juce::dontSendNotification);

    hintLabel.setText ("drag midi", juce::dontSendNotification);
    styleLabel (hintLabel, bodyFont (11.0f, 0, 0.02f), textSecondary, juce::Justification::centred);

    // The chord list is built now but stays hidden until setExpanded (true).
    detailsLabel.setText (describeChords (v.chords), juce::dontSendNotification);
    detailsLabel.setVisible (false);

    // Layout depends on hasVariation, so the labels are placed only now that it is true.
    resized();
    repaint();
}

// The flag is stored even for a placeholder, but paint's placeholder branch ignores it and the
// details label stays hidden.
void VariationCardComponent::setExpanded (bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;

    if (hasVariation)
    {
        detailsLabel.setVisible (shouldBeExpanded);
        if (shouldBeExpanded)
            styleLabel (detailsLabel, monoFont (11.0f, 0), textSecondary, juce::Justification::topLeft);
    }

    resized();
    repaint();
}

// A chord named Cmaj7 with notes 60, 64, 67, 71, 4 beats and velocity 80 to 100 gives "1. Cmaj7 |
// [60, 64, 67, 71] | 4.00 beats | velocity 80-100". Duration always shows two decimals, and an
// empty vector gives an empty string.
juce::String VariationCardComponent::describeChords (const std::vector<ChordData>& chords)
{
    juce::StringArray lines;
    int n = 1;

    for (const auto& chord : chords)
        lines.add (juce::String (n++) + ". " + chord.chordName
                   + " | [" + chord.midiNotes.joinIntoString (", ") + "]"
                   + " | " + juce::String (chord.durationBeats, 2) + " beats"
                   + " | velocity " + juce::String (chord.velocityMin) + "-" + juce::String (chord.velocityMax));

    return lines.joinIntoString ("\n");
}

//==============================================================================
void VariationCardComponent::resized()
{
    // A placeholder has empty labels; they stay wherever they were.
    if (! hasVariation)
        return;

    // Inset 16 px left and right and 14 px top and bottom. Header 20 px, a 4 px gap, name 22 px
    // and another 4 px gap come off the top; the rest goes to the details or the hint.
    auto area = getLocalBounds().reduced (16, 14);

    headerLabel.setBounds (area.removeFromTop (20));
    area.removeFromTop (4);
    nameLabel.setBounds (area.removeFromTop (22));
    area.removeFromTop (4);

    // Expanded: the details take the remaining area less 4 px at each end, and the hint gets empty
    // bounds. Otherwise the hint sits in the bottom 18 px.
    if (expanded && detailsLabel.isVisible())
    {
        detailsLabel.setBounds (area.withTrimmedTop (4).withTrimmedBottom (4));
        hintLabel.setBounds ({});
    }
    else
    {
        detailsLabel.setBounds ({});
        hintLabel.setBounds (area.removeFromBottom (18));
    }
}

void VariationCardComponent::paint (juce::Graphics& g)
{
    // The fade-in is carried by each colour's alpha: Graphics::setOpacity would be
    // reset by the first setColour.
    const auto alpha = juce::jlimit (0.0f, 1.0f, revealAlpha);
    // The half-pixel offset centres the 1 px border on pixel rows. jmax keeps a zero-sized card
    // from giving a negative width.
    const juce::Rectangle<float> r (0.5f, 0.5f, (float) juce::jmax (getWidth() - 1, 0), (float) juce::jmax (getHeight() - 1, 0));

    if (hasVariation)
    {
        // Expanded takes precedence over hover for both fill and border.
        const auto fill = expanded ? bgCardExpand : (hovered ? bgCardHover : bgCard);
        const auto border = expanded ? juce::Colour (0x998b5cf6) : (hovered ? borderHover : borderDefault);

        g.setColour (fill.withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (r, 14.0f);
        g.setColour (border.withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (r, 14.0f, 1.0f);
        return;
    }

    // A placeholder gets only a border and its number, with no fill.
    g.setColour (borderDefault.withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (r, 14.0f, 1.0f);

    g.setColour (textDisabled.withMultipliedAlpha (alpha));
    g.setFont (displayFont (32.0f, 1, 0.0f));
    g.drawText (juce::String (placeholderIndex), r, juce::Justification::centred, true);
}

void VariationCardComponent::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    // The drag cursor appears only when there is a file to drag.
    setMouseCursor (hasVariation ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void VariationCardComponent::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void VariationCardComponent::mouseDown (const juce::MouseEvent&)
{
    // Cleared on each press so that a new press may start a new file drag.
    fileDragStarted = false;

    if (onCardClicked)
        onCardClicked (this);
}

void VariationCardComponent::mouseDrag (const juce::MouseEvent& e)
{
    // Nothing to drag on a placeholder or with no path, and nothing more once this press's drag
    // has started.
    if (fileDragStarted || ! hasVariation || midiPath.isEmpty())
        return;

    // Checked on every move, so a file deleted after the card was filled is never offered to the
    // platform.
    if (! juce::File (midiPath).existsAsFile())
        return;

    // getDistanceFromDragStart rounds to the nearest pixel.
    // One drag per press: the platform drag owns the mouse until it ends.
    // A drag the platform refused is tried again on the next move of the same press.
    if (e.getDistanceFromDragStart() > 5)
        fileDragStarted = beginFileDrag (midiPath);
}

// Virtual and protected, so a subclass can replace the platform drag. The base returns
// startExternalFileDrag's result unchanged.
bool VariationCardComponent::beginFileDrag (const juce::String& path)
{
    return startExternalFileDrag (*this, path);
}

} // namespace halvix
