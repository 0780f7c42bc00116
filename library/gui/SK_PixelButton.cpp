/*
 * Sets up a button that draws nothing and counts its qualifying presses.
 */
#include "SK_PixelButton.h"

namespace sonderik
{
    SK_PixelButton::SK_PixelButton() : juce::ImageButton (juce::String())
    {
        const juce::Colour none (0x00000000);
        // The final 0 is the alpha threshold for hit testing; it lets the fully transparent area
        // still receive presses.
        setImages (false, false, false,
                   juce::Image(), 1.0f, none,
                   juce::Image(), 1.0f, none,
                   juce::Image(), 1.0f, none, 0.0f);
    }

    void SK_PixelButton::mouseDown (const juce::MouseEvent& e)
    {
        // The base never sees a press, so the button never clicks.
        if (e.mods.isCtrlDown() && e.mods.isAltDown())
            if (++pressCount == pressesToUnlock)
                unlocked = true;
    }
}
