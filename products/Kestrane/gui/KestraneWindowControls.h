#pragma once

// The Kestrane window's own widgets. Knobs and image buttons are owned by the
// window (SK_Plugin_Window::addOwned); this record finds them by name and
// keeps the page pictures.
#include "SK_Plugin_Window.h"

#include "KestraneWindowLayout.h"
#include "SK_ScaledImage.h"

#include <array>
#include <map>
#include <string>

struct SK_ProductWindowControls
{
    juce::Image headerStrip;
    std::array<juce::Image, KestraneWindowLayout::numPages> pageImages;
    std::array<juce::Image, 4> echoModeImages;

    // Every body control by component name, and each knob's parameter.
    std::map<std::string, juce::Component*> body;
    std::map<const juce::Slider*, juce::AudioProcessorParameter*> knobParameters;

    sonderik::SK_ImageButton* erPageTab = nullptr;
    sonderik::SK_ImageButton* diffusionPageTab = nullptr;
    sonderik::SK_ImageButton* echoPageTab = nullptr;
    sonderik::SK_ImageButton* modRateSyncButton = nullptr;
    sonderik::SK_ImageButton* modBoostButton = nullptr;
    sonderik::SK_ImageButton* resetERTapsButton = nullptr;
    sonderik::SK_ImageButton* randomizeERTapsButton = nullptr;
    sonderik::SK_ImageButton* resetDiffusionTapsButton = nullptr;
    sonderik::SK_ImageButton* randomizeDiffusionTapsButton = nullptr;
    std::array<sonderik::SK_ImageButton*, KestraneParameters::numDiffusers> tapMuteButtons {};

    sonderik::SK_ComboBox echoTimeMode { {} };
    sonderik::SK_ScaledImage echoTimeModeBg;

    juce::Component* find (const char* name) const
    {
        auto it = body.find (name);
        return it != body.end() ? it->second : nullptr;
    }
};

namespace KestraneWindow
{
    // The images of the deliverable, by resource file name; an invalid image
    // when the name is unknown or does not decode.
    juce::Image loadImage (const char* fileName);
    std::unique_ptr<juce::Drawable> loadDrawable (const char* fileName);

    // The window's random generators (message thread).
    void randomizeErTaps (SK_Plugin_Window&);
    void randomizeDiffusionTaps (SK_Plugin_Window&);
    void randomizeEchoAndModulation (SK_Plugin_Window&);

    // Shows the processor's echo mode on the caption under the selector.
    void updateEchoModeImage (SK_Plugin_Window&);

    inline const juce::Colour theme { juce::Colour (131, 136, 142).darker (0.4f) }, text { 0xffececec },
                              transparent { 0x00000000 };

    // Texts of the confirmations.
    inline constexpr const char* resetTitle = "Reset preset";
    inline constexpr const char* resetMessage = "Reload the preset and lose your changes?";
    inline constexpr const char* resetErTitle = "Reset ER taps";
    inline constexpr const char* resetErMessage = "Set the eight reflection tap times back to their defaults?";
    inline constexpr const char* resetDiffusionTitle = "Reset diffusion taps";
    inline constexpr const char* resetDiffusionMessage = "Set the sixteen diffuser times and switches back to their defaults?";
}
