#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonderik
{
    // An invisible button that only counts presses made with Ctrl and Alt held;
    // the press that reaches pressesToUnlock sets the unlocked flag for good.
    class SK_PixelButton : public juce::ImageButton
    {
    public:
        static constexpr int pressesToUnlock = 5;

        SK_PixelButton();
        ~SK_PixelButton() override = default;

        void mouseDown (const juce::MouseEvent&) override;

        int pressCount = 0;
        bool unlocked = false;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_PixelButton)
    };
}
