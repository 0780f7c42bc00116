#include "SK_ResizableCornerComponent.h"

namespace sonderik
{
    SK_ResizableCornerComponent::SK_ResizableCornerComponent (juce::Component* componentToResize,
                                                              juce::ComponentBoundsConstrainer* limits)
        : juce::ResizableCornerComponent (componentToResize, limits)
    {
    }

    SK_ResizableCornerComponent::~SK_ResizableCornerComponent() = default;

    void SK_ResizableCornerComponent::mouseEnter (const juce::MouseEvent&)
    {
        setAlpha (1.0f);
    }

    void SK_ResizableCornerComponent::mouseExit (const juce::MouseEvent&)
    {
        setAlpha (0.0f);
    }

    void SK_ResizableCornerComponent::mouseDoubleClick (const juce::MouseEvent&)
    {
        // The default size lies within the limits and has their aspect, so
        // the constrainer is not needed here.
        if (auto* parent = getParentComponent())
            parent->setBounds (parent->getX(), parent->getY(), defaultWidth, defaultHeight);
    }
}
