/*
 * Draws the about box as a fixed-size panel centred on a translucent overlay. The panel fills its
 * labels with product texts when it is built, and the setters can replace the content and version
 * texts afterwards. Its close button hides the panel's parent, so the panel has to sit directly
 * inside the overlay for the whole box to disappear. Nothing is destroyed by closing, and making
 * the overlay visible brings the same box back.
 */
#include "SK_NewAboutComponent.h"

#include "SK_ProductTexts.h"
#include "SK_TextButton.h"

namespace sonderik
{

SK_AboutGUI::SK_AboutGUI()
    : creationTime (juce::Time::getCurrentTime())
{
    contentBox.setName ("about_contentBox");
    title.setName ("about_title");
    versionLabel.setName ("about_versionLabel");
    footer.setName ("about_footerLabel");

    title.setText (SK_Product::name(), juce::dontSendNotification);
    title.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 24.0f, juce::Font::bold));
    title.setJustificationType (juce::Justification::centred);

    versionLabel.setText ("v" + SK_Product::version(), juce::dontSendNotification);
    versionLabel.setFont (juce::Font (20.0f, juce::Font::plain));
    versionLabel.setJustificationType (juce::Justification::centred);

    contentBox.setFont (juce::Font (20.0f, juce::Font::plain));
    contentBox.setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    contentBox.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0x00000000));
    contentBox.setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));

    // The year is fixed when the panel is built, not when it is shown.
    footer.setText (SK_ProductTexts::aboutFooter (creationTime.getYear()), juce::dontSendNotification);
    footer.setFont (juce::Font (20.0f, juce::Font::plain));
    footer.setJustificationType (juce::Justification::centred);

    closeButton = std::make_unique<SK_TextButton> (juce::Colour (0x00000000), juce::Colour (0xffffffff));
    closeButton->setName ("about_closeButton");
    closeButton->setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
    closeButton->setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    closeButton->setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    closeButton->setFont (juce::Font (24.0f, juce::Font::plain));
    closeButton->setButtonText ("x");
    // The button acts once per click and keeps no on/off state.
    closeButton->setClickingTogglesState (false);
    closeButton->addListener (this);

    for (auto* c : std::initializer_list<juce::Component*> { &contentBox, &title, &versionLabel, &footer, closeButton.get() })
        addAndMakeVisible (c);
}

SK_AboutGUI::~SK_AboutGUI()
{
    // The destructor body runs before members are destroyed, so the button still exists here.
    closeButton->removeListener (this);
}

void SK_AboutGUI::setContentText (const juce::String& text)
{
    contentBox.setText (text, juce::dontSendNotification);
}

void SK_AboutGUI::setVersionText (const juce::String& text)
{
    // This replaces the whole label, including the "v" and version set by the constructor, so a
    // caller wanting the "v" must pass it. The build id goes on a second line, which the label's
    // height of 80 leaves room for.
    versionLabel.setText (text + "\r\nFramework version: " + SK_ProductTexts::libraryBuildId(), juce::dontSendNotification);
}

void SK_AboutGUI::setLogo (const void* imageData, int dataSize)
{
    // Data that cannot be decoded gives an invalid image, which paint skips.
    logo = juce::ImageCache::getFromMemory (imageData, dataSize);
    repaint();
}

void SK_AboutGUI::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // At 570 by 680 the outline is 569 by 679, starting at 0.5. The 3 pixel stroke is centred on
    // it, so its outer edge is clipped by the component's bounds.
    const juce::Rectangle<float> outline (0.5f, 0.5f, w - 1.0f, h - 1.0f);

    g.setColour (juce::Colour (0xff393a3c));
    g.fillRoundedRectangle (outline, 12.0f);
    g.setColour (juce::Colour (0xffffffff));
    g.drawRoundedRectangle (outline, 12.0f, 3.0f);

    if (logo.isValid())
    {
        // Centres the logo: for a panel 570 wide and a logo 200 wide, 284.5 + 0.5 - 100 gives x =
        // 185.
        const int x = (int) ((w - 1.0f) * 0.5f + 0.5f - (float) (logo.getWidth() / 2));
        g.drawImageAt (logo, x, 20);
    }
}

void SK_AboutGUI::resized()
{
    const int w = getWidth();

    // Vertical positions are absolute and fit a height of 680, where the footer ends at 670. A
    // change to panelHeight needs them adjusted by hand; widths follow the panel.
    title.setBounds (0, 100, w, 30);
    versionLabel.setBounds (0, title.getY() + 36, w, 80);
    contentBox.setBounds (10, 200, w - 10, 320);
    footer.setBounds (0, 640, w, 30);
    closeButton->setBounds (w - 50, 0, 48, 48);
}

void SK_AboutGUI::buttonClicked (juce::Button* button)
{
    if (button == closeButton.get())
        if (auto* overlay = getParentComponent())
            overlay->setVisible (false);
}

//==============================================================================
SK_NewAboutComponent::SK_NewAboutComponent()
{
    panel.setSize (panelWidth, panelHeight);
    addAndMakeVisible (panel);
}

SK_NewAboutComponent::~SK_NewAboutComponent()
{
    // Drops any look-and-feel set on the overlay, so the component does not still point to one
    // while it is being destroyed.
    setLookAndFeel (nullptr);
}

void SK_NewAboutComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0x33000000));
}

void SK_NewAboutComponent::resized()
{
    // The size is applied again on each resize, so changed panelWidth or panelHeight values take
    // effect then. In an overlay of 1000 by 800 the panel lands at 215, 60.
    panel.centreWithSize (panelWidth, panelHeight);
}

} // namespace sonderik
