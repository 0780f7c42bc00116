/*
 * Dims the area behind it with half-transparent black, stacks a fixed-size message over a button
 * and, on a click, joins the address pieces and hands the result to a replaceable opener.
 */
#include "SK_FullWindowContainer.h"

namespace sonderik
{

SK_FullWindowContainer::SK_FullWindowContainer()
{
    messageLabel.setName ("overlayMessage");
    messageLabel.setJustificationType (juce::Justification::centred);
    messageLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    messageLabel.setText ("This window is not available.", juce::dontSendNotification);
    addAndMakeVisible (messageLabel);

    const juce::Colour red { 0xdc400000 };
    button = std::make_unique<SK_TextButton> (red, juce::Colours::white);
    button->setColour (juce::TextButton::buttonColourId, red);
    button->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    button->setButtonText ("More information");
    button->addListener (this);
    addAndMakeVisible (*button);

    // Slots 1 and 3 are not set here; the pieces are joined in index order, so text put there
    // lands between these.
    addressPieces[0] = "https://";
    addressPieces[2] = "www.sonderik.com";
    addressPieces[4] = "/support";
}

SK_FullWindowContainer::~SK_FullWindowContainer()
{
    button->removeListener (this);
}

void SK_FullWindowContainer::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x80000000));
}

void SK_FullWindowContainer::resized()
{
    messageLabel.setSize (600, 400);
    // Centring uses the size just set, and the button hangs from the label's bottom edge. In a
    // 1000 by 800 window the label covers y 200 to 600 and the button starts at 350, 640.
    messageLabel.setCentrePosition (getLocalBounds().getCentre());
    button->setBounds (getWidth() / 2 - 150, messageLabel.getBottom() + 40, 300, 100);
}

void SK_FullWindowContainer::buttonClicked (juce::Button* clicked)
{
    if (clicked != button.get())
        return;

    juce::String address;

    for (const auto& piece : addressPieces)
        address << piece;

    // Calling an empty std::function would throw, so clearing the opener makes the click do
    // nothing.
    if (openWebPage)
        openWebPage (juce::URL (address));
}

} // namespace sonderik
