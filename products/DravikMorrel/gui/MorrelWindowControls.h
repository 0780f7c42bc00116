#pragma once

// The Dravik Morrel window's own widgets. The page controls are owned by the
// window (SK_Plugin_Window::addOwned); this record keeps them by row of
// MorrelWindowLayout::controls, with the pictures, backgrounds and meters.
#include "SK_Plugin_Window.h"

#include "LevelMeter.h"
#include "SK_EffectsCircleButton.h"
#include "SK_ResizableLabel.h"
#include "SK_ScaledImage.h"
#include "MorrelWindowLayout.h"

#include <array>

struct SK_ProductWindowControls
{
    std::array<juce::Image, MorrelWindowLayout::numPages> pageImages;
    juce::Image preampImage, preampFxLoopImage;
    std::array<sonderik::SK_ScaledImage, MorrelWindowLayout::numPages> pageBackgrounds;

    // By row of the control table; each points at a FilmStripKnob,
    // SK_Animation or SK_ImageButton as the row's kind says.
    std::array<juce::Component*, (size_t) MorrelWindowLayout::numControls> rows {};

    std::array<sonderik::SK_EffectsCircleButton*, MorrelWindowLayout::numPages> sectionButtons {};

    // The FX-loop state the preamp picture was last chosen for.
    bool fxLoopShown = false;

    // Declared before the meters: they draw with it until they go.
    LevelMeterLookAndFeel meterLookAndFeel;
    LevelMeter inputLevelMeter { LevelMeter::Minimal }, outputLevelMeter { LevelMeter::Minimal };

    ~SK_ProductWindowControls()
    {
        inputLevelMeter.setLookAndFeel (nullptr);
        outputLevelMeter.setLookAndFeel (nullptr);
    }

    int rowOf (const juce::Component* c) const noexcept
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == c && c != nullptr)
                return (int) i;

        return -1;
    }

    static int rowNamed (const char* name) noexcept;

    template <typename Type>
    Type* rowAs (int row) const noexcept   { return row >= 0 ? dynamic_cast<Type*> (rows[(size_t) row]) : nullptr; }
};

namespace MorrelWindow
{
    juce::Image loadImage (const char* fileName);
    std::unique_ptr<juce::Drawable> loadDrawable (const char* fileName);

    inline const juce::Colour dark { 0xff353535 }, light { 0xffdcdcdc }, red { 0xff8f0000 },
                              transparent { 0x00000000 }, logoMenuText { 0xff3d4145 };

    // Texts of the reset confirmation and of its failure.
    inline constexpr const char* resetTitle = "Reset preset";
    inline constexpr const char* resetMessage = "Reload the preset and lose changes?";

    // Picture scale of the shown page at the window's size.
    float pageScaleX (const juce::Component& window);
    float pageScaleY (const juce::Component& window);
}
