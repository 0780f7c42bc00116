#pragma once

#include "SK_HelpBubble.h"
#include "SK_NewsCacheEntry.h"
#include "SK_NewsItem.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sonderik
{

// The news bell of the product windows: a bell glyph with a red badge for the
// unread count; a click lists the downloaded news, choosing one opens its page.
// It owns no network or file logic: the window hands it the lists and reads
// back whether the menu has been opened.
class SK_NewsFeedComponent : public juce::Component,
                             public juce::Timer
{
public:
    explicit SK_NewsFeedComponent (juce::Colour bellColour);
    ~SK_NewsFeedComponent() override;

    void useLargeIcon()                             { glyphSize = 24; }
    void setHelpText (const juce::String& text)     { helpText = text; }
    void enableHelpPopup (juce::Component* parent)  { helpEnabled = true; helpParent = parent; }
    void setNewsCache (juce::Array<SK_NewsCacheEntry> cache) { newsCache = std::move (cache); }
    void setUnreadCount (int count);

    void showNewsMenu();
    juce::PopupMenu buildNewsMenu() const;
    void openNewsItem (int result);

    // Only web pages are handed to the browser: the addresses come from the
    // news server.
    static bool isWebAddress (const juce::String& url);

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    static juce::Image makeSquareMarker();
    static juce::Image makeStarMarker();

    class notificationIcon : public juce::Component
    {
    public:
        ~notificationIcon() override = default;
        void paint (juce::Graphics&) override;

        int count = 0;
    };

    // The widgets' help bubble; when its timer fires it is deleted through the bell.
    class newsHelpPopupDisplayComponent : public SK_HelpBubble
    {
    public:
        newsHelpPopupDisplayComponent (SK_NewsFeedComponent& owner, float fontHeight);

        void setText (const juce::String& newText)  { text = newText; }
    };

    enum class TimerPurpose { none, menuOpened, hoverHelp };

    // Opens a page in the default browser; replaceable so tests need not.
    std::function<void (const juce::URL&)> openUrl = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };

    juce::Array<SK_NewsItem> fetchedNews;
    juce::Array<SK_NewsCacheEntry> newsCache;
    juce::Colour bellColour;
    TimerPurpose timerPurpose = TimerPurpose::none;
    juce::String helpText;
    bool newsMenuOpened = false;
    std::unique_ptr<newsHelpPopupDisplayComponent> helpBubble;
    juce::Component* helpParent = nullptr;
    bool helpEnabled = false;
    int glyphSize = 12;
    notificationIcon badge;

    static constexpr juce::juce_wchar bellGlyph = 0xf0a2;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_NewsFeedComponent)
};

} // namespace sonderik
