#pragma once

// The editor of every product: owns the product window laid out at its design
// size, scales it to the editor, adds the corner resizer and the size limits,
// and drives the window's refresh. Each product names it after itself.
#include "SK_ProductWindow.h"
#include "SK_ResizableCornerComponent.h"

// A product with a window class of its own names its header and the class
// (SK_EditorWindow) in its SK_ProductWindow.h; the others use the shared one.
#ifdef SK_PRODUCT_WINDOW_HEADER
 #include SK_PRODUCT_WINDOW_HEADER
#else
 #include "SK_Plugin_Window.h"
 using SK_EditorWindow = SK_Plugin_Window;
#endif

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class SK_PluginEditor : public juce::AudioProcessorEditor,
                        public juce::Timer
{
public:
    explicit SK_PluginEditor (SK_WindowProcessor& processor);
    ~SK_PluginEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    SK_EditorWindow* getWindow() const noexcept                        { return window.get(); }
    sonderik::SK_ResizableCornerComponent* getCorner() const noexcept   { return corner.get(); }
    const juce::ComponentBoundsConstrainer& getSizeConstrainer() const  { return sizeConstrainer; }

    static constexpr int refreshIntervalMs = 50;

private:
    SK_WindowProcessor& productProcessor;
    std::unique_ptr<SK_EditorWindow> window;
    std::unique_ptr<sonderik::SK_ResizableCornerComponent> corner;
    juce::ComponentBoundsConstrainer sizeConstrainer;
    int cornerSize = 20;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_PluginEditor)
};
