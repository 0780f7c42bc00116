#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sonderik
{
    // The editor's drag handle: JUCE's corner resizer, invisible until the
    // pointer is over it; a double click returns the editor to its default
    // size with its top-left corner kept.
    class SK_ResizableCornerComponent : public juce::ResizableCornerComponent
    {
    public:
        SK_ResizableCornerComponent (juce::Component* componentToResize, juce::ComponentBoundsConstrainer* limits);
        ~SK_ResizableCornerComponent() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;

        int defaultWidth = 400;
        int defaultHeight = 300;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_ResizableCornerComponent)
    };
}
