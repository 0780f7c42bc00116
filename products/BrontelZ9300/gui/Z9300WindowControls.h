#pragma once

// The Brontel Z9300 window's own widgets. The page controls themselves are
// owned by the window (SK_Plugin_Window::addOwned); this record keeps them by
// row of Z9300WindowLayout::controls, with the page images and backgrounds.
#include "SK_Plugin_Window.h"

#include "SK_CabLoaderList.h"
#include "SK_EffectsCircleButton.h"
#include "SK_EffectsPresetToolbar.h"
#include "SK_ResizableLabel.h"
#include "SK_ScaledImage.h"
#include "Z9300WindowLayout.h"

#include <array>

struct SK_ProductWindowControls
{
    std::array<juce::Image, Z9300WindowLayout::numPages> pageImages;
    std::array<sonderik::SK_ScaledImage, Z9300WindowLayout::numPages> pageBackgrounds;

    // By row of the control table; each points at a FilmStripKnob,
    // SK_Animation or SK_ImageButton as the row's kind says.
    std::array<juce::Component*, (size_t) Z9300WindowLayout::numControls> rows {};

    std::array<sonderik::SK_EffectsCircleButton*, Z9300WindowLayout::numPages> sectionButtons {};

    // Section preset bars of the ten-band (page 1) and five-band (page 3) equalisers.
    sonderik::SK_EffectsPresetToolbar* tenBandPresetBar = nullptr;
    sonderik::SK_EffectsPresetToolbar* fiveBandPresetBar = nullptr;

    // Impulse-response browsers of cabinets A and B (page 4).
    std::array<sonderik::SK_CabLoaderList*, 2> cabinetBrowsers {};

    // Row of a control by identity, or -1.
    int rowOf (const juce::Component* c) const noexcept
    {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i] == c && c != nullptr)
                return (int) i;

        return -1;
    }

    // Row of a control by name, or -1.
    static int rowNamed (const char* name) noexcept;
};

namespace Z9300Window
{
    // The images of the deliverable, by resource file name; an invalid image
    // when the name is unknown or does not decode.
    juce::Image loadImage (const char* fileName);
    std::unique_ptr<juce::Drawable> loadDrawable (const char* fileName);

    // In the standalone application: its audio/MIDI settings dialog.
    void openAudioSettings();

    // Selects a band of the noise gate's band selector (0 .. 2); others are ignored.
    void setNoiseGateBand (SK_Plugin_Window& window, int bandIndex);

    inline const juce::Colour dark { 0xff353535 }, light { 0xffdcdcdc }, red { 0xff8f0000 },
                              transparent { 0x00000000 }, arrow { 0xffececec };

    // Texts of the reset confirmation.
    inline constexpr const char* resetTitle = "Reset preset";
    inline constexpr const char* resetMessage = "Reload the preset and lose changes?";
}
