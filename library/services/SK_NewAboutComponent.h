#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class SK_TextButton;

namespace sonderik
{

// The about panel: logo, product name, version lines, the product's content
// text, the footer notice and a close button that hides the overlay.
class SK_AboutGUI : public juce::Component,
                    public juce::Button::Listener
{
public:
    SK_AboutGUI();
    ~SK_AboutGUI() override;

    void setContentText (const juce::String& text);
    void setVersionText (const juce::String& text);

    // The maker's logo is supplied per product (embedded PNG data); decoded
    // once through the image cache.
    void setLogo (const void* imageData, int dataSize);

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::Label contentBox;
    juce::Label title;
    juce::Label versionLabel;
    juce::Label footer;
    std::unique_ptr<SK_TextButton> closeButton;
    juce::Time creationTime;
    juce::Image logo;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_AboutGUI)
};

// The overlay that darkens the whole product window and centres the panel.
class SK_NewAboutComponent : public juce::Component
{
public:
    SK_NewAboutComponent();
    ~SK_NewAboutComponent() override;

    void setContentText (const juce::String& text)  { panel.setContentText (text); }
    void setVersionText (const juce::String& text)  { panel.setVersionText (text); }

    void paint (juce::Graphics&) override;
    void resized() override;

    SK_AboutGUI panel;
    int panelWidth = 570;
    int panelHeight = 680;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_NewAboutComponent)
};

} // namespace sonderik
