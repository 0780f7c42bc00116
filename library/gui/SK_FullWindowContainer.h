#pragma once

#include "SK_TextButton.h"

#include <functional>
#include <memory>

namespace sonderik
{
// A dimming overlay over a whole product window with a centred message and
// a button that opens a web page. Product windows create it hidden as their
// last child; showing it is up to the product.
class SK_FullWindowContainer : public juce::Component,
                               public juce::Button::Listener
{
public:
    SK_FullWindowContainer();
    ~SK_FullWindowContainer() override;

    void setMessage (const juce::String& text)              { messageLabel.setText (text, juce::dontSendNotification); }
    void setButtonText (const juce::String& text)           { button->setButtonText (text); }

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // The address is kept in pieces and joined only when the button is used.
    juce::String addressPieces[5];
    std::function<void (const juce::URL&)> openWebPage = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    juce::Label messageLabel;
    std::unique_ptr<SK_TextButton> button;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_FullWindowContainer)
};
} // namespace sonderik
