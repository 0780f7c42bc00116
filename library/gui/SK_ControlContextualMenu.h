#pragma once

#include "SK_FloatParameterBase.h"
#include "SK_MidiLearnState.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonderik
{
    // ID of the parameter whose menu last offered "MIDI Learn...", shared by
    // every instance in the process.
    extern juce::String midiLearnTargetId;

    // The right-click menu of a parameter-bound control. The control owns it
    // as an invisible zero-size child and calls showMenu on a right press.
    class SK_ControlContextualMenu : public juce::Component
    {
    public:
        enum ItemIds { lockItem = 1, unlockAllItem = 2, midiLearnItem = 3 };

        explicit SK_ControlContextualMenu (SK_FloatParameterBase* parameter);
        ~SK_ControlContextualMenu() override;

        void showMenu();

        // The menu showMenu shows; also sets midiLearnTargetId when MIDI learn
        // is enabled.
        juce::PopupMenu createMenu();

        // Applies a chosen item; a null menu (its control is gone) does nothing.
        static void menuCallback (int result, SK_ControlContextualMenu* menu);

        bool isParameterLocked() const      { return parameter != nullptr && parameter->locked; }
        SK_FloatParameterBase* getParameter() const noexcept { return parameter; }

        SK_MidiLearnState* learnState = nullptr;
        bool unlockAllRequested = false;
        bool midiLearnEnabled = false;

    private:
        SK_FloatParameterBase* parameter;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_ControlContextualMenu)
    };
}
