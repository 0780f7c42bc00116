/*
 * Paints the label through its own labelStyle member, whatever look-and-feel the component has
 * been given, and applies the input limits each time a text editor is created. A change to those
 * limits therefore counts from the next edit, not for an editor already open.
 */
#include "SK_ResizableLabel.h"

using namespace juce;

void SK_ResizableLabel::SK_ResizableLabelLAF::drawLabel (Graphics& g, Label& label)
{
    g.fillAll (label.findColour (Label::backgroundColourId));

    // During editing the text is left out, since the editor component shows it; only the outline
    // colour is picked for the drawRect below.
    if (! label.isBeingEdited())
    {
        const float alpha = label.isEnabled() ? 1.0f : 0.5f;
        g.setColour (label.findColour (Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (label.getFont());
        auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        g.drawFittedText (label.getText(), area, label.getJustificationType(), 2, 0.0f);
        g.setColour (label.findColour (Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds(), 1);
}

SK_ResizableLabel::SK_ResizableLabel (const String& labelName, const String& labelText)
    : Label (labelName, String())
{
    setText (labelText, dontSendNotification);
}

void SK_ResizableLabel::paint (Graphics& g)
{
    labelStyle.drawLabel (g, *this);
}

TextEditor* SK_ResizableLabel::createEditorComponent()
{
    // The base builds the editor and the caller receives it; this override only adds restrictions.
    auto* newEditor = Label::createEditorComponent();
    if (inputRestricted && newEditor != nullptr)
        newEditor->setInputRestrictions (maximumLength, allowedCharacters);
    return newEditor;
}
