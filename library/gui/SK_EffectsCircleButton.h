/*
 * A button bound to a parameter by plain pointer and drawn by a look-and-feel it carries as a
 * member. The button writes colours and lit state into that member, which reads them back when
 * painting.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace sonderik
{
    // A round section switch whose inner disc lights while its bound parameter
    // is on; a right click toggles the parameter.
    class SK_EffectsCircleButton : public juce::TextButton
    {
    public:
        class SK_EffectsCircleButtonLAF : public juce::LookAndFeel_V4
        {
        public:
            void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                                       bool isHighlighted, bool isDown) override;

            // Result of the last updateLitState call, not a live view of the parameter.
            bool lit = false;
            juce::Colour bodyColour, ringColour, litColour;
        };

        SK_EffectsCircleButton (juce::Colour body, juce::Colour ring, juce::Colour lit);
        ~SK_EffectsCircleButton() override;

        // The parameter is not owned and must outlive its use here; binding it leaves the lit
        // state as it was.
        void setParameter (juce::AudioProcessorParameter* p)   { parameter = p; }
        // The threshold is compared with the normalised 0 to 1 value, and reaching it exactly
        // counts as lit.
        void updateLitState (float threshold);
        bool isLit() const noexcept                             { return lookAndFeel.lit; }

        void mouseDown (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        juce::AudioProcessorParameter* parameter = nullptr;
        SK_EffectsCircleButtonLAF lookAndFeel;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_EffectsCircleButton)
    };
}
