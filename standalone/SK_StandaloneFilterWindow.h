#pragma once

#include "SK_StandalonePluginHolder.h"

namespace sonderik
{

// The standalone program's main window: the operating system's title bar, a
// strip with the Options button, and the product editor as its content.
class SK_StandaloneFilterWindow : public juce::DocumentWindow,
                                  private juce::Button::Listener
{
public:
    using PluginInOuts = SK_StandalonePluginHolder::PluginInOuts;

    SK_StandaloneFilterWindow (const juce::String& title,
                               juce::Colour backgroundColour,
                               juce::PropertySet* settingsToUse,
                               bool takeOwnershipOfSettings,
                               const juce::String& preferredDefaultDeviceName = {},
                               const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                               const juce::Array<PluginInOuts>& constrainToConfiguration = {},
                               bool autoOpenMidiDevices = false);
    ~SK_StandaloneFilterWindow() override;

    void resized() override;
    void closeButtonPressed() override;
    juce::BorderSize<int> getContentComponentBorder() override;

    virtual SK_StandalonePluginHolder* getPluginHolder()   { return pluginHolder.get(); }

    juce::AudioProcessor* getAudioProcessor() const noexcept  { return pluginHolder->processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() const noexcept { return pluginHolder->deviceManager; }

    void resetToDefaultState();
    void handleMenuResult (int result);

    // Height of the strip that holds the Options button while the operating
    // system draws the title bar (which leaves no room in it for our button).
    static constexpr int optionsBarHeight = 28;

    class MainContentComponent;

    juce::TextButton optionsButton;
    std::unique_ptr<SK_StandalonePluginHolder> pluginHolder;

    // Where a window position is placed: the stored one pulled into the user
    // area of the display it overlaps most, or centred on the main display
    // when either coordinate is -100 (absent).
    static juce::Point<int> placeWindow (int width, int height, int storedX, int storedY,
                                         const juce::Array<juce::Displays::Display>& displays);

    // The largest size of the same proportions that fits in the given room;
    // the size itself when it fits already.
    static juce::Rectangle<int> fitSize (int width, int height, int roomWidth, int roomHeight);

    // Shrinks a resizable editor (a state may ask for more than the screen
    // holds) so the whole window, frame included, fits in the user area.
    void fitToUserArea (juce::Rectangle<int> userArea);

private:
    void buttonClicked (juce::Button*) override;
    void updateContent();
    MainContentComponent* getMainContent() const;

    class DecoratorConstrainer : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit DecoratorConstrainer (DocumentWindow& windowIn) : window (windowIn) {}

        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits,
                          bool isStretchingTop, bool isStretchingLeft,
                          bool isStretchingBottom, bool isStretchingRight) override;

        void setMainContentComponent (MainContentComponent* in)   { contentComponent = in; }

    private:
        DocumentWindow& window;
        MainContentComponent* contentComponent = nullptr;
    };

    DecoratorConstrainer decoratorConstrainer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_StandaloneFilterWindow)
};

// Shows the product editor (or a generic one) and asks, while the input is
// muted, whether to open the audio settings.
class SK_StandaloneFilterWindow::MainContentComponent : public juce::Component,
                                                        private juce::Value::Listener,
                                                        private juce::ComponentListener
{
public:
    explicit MainContentComponent (SK_StandaloneFilterWindow& filterWindow);
    ~MainContentComponent() override;

    void resized() override;

    juce::AudioProcessorEditor* getEditor() const            { return editor.get(); }
    bool isFeedbackQuestionShown() const noexcept            { return feedbackQuestionShown; }

private:
    void inputMutedChanged (bool newInputMutedValue);
    void valueChanged (juce::Value& value) override          { inputMutedChanged (value.getValue()); }
    void componentMovedOrResized (juce::Component&, bool, bool) override   { handleMovedOrResized(); }
    void handleMovedOrResized();

    SK_StandaloneFilterWindow& owner;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    juce::Value inputMutedValue;
    bool inputMuted = false;
    bool feedbackQuestionShown = false;
    bool preventResizingEditor = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};

} // namespace sonderik
