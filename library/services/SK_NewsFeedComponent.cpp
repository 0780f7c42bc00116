/*
 * Shows a bell with an unread count, a click menu of news items and a help bubble on hover. Menu
 * ids are positions in fetchedNews plus one, and openNewsItem turns the answer back into an index
 * before opening the item's address. One timer serves both the hover delay and the tick that
 * records the menu as opened; timerPurpose says which is pending, and the menu's tick takes
 * precedence over hovering. The news cache is consulted just to choose how an item looks.
 */
#include "SK_NewsFeedComponent.h"

#include "SK_Typefaces.h"

#include <cmath>

namespace sonderik
{

namespace
{
const juce::Colour readItemColour (0xffacacac);
const juce::Colour badgeColour (0xffb22c2c);
}

SK_NewsFeedComponent::SK_NewsFeedComponent (juce::Colour colour)
    : bellColour (colour)
{
    addAndMakeVisible (badge);
}

SK_NewsFeedComponent::~SK_NewsFeedComponent()
{
    // Stopping the timer first means no late tick can build another bubble during teardown.
    stopTimer();
    helpBubble.reset();
}

void SK_NewsFeedComponent::setUnreadCount (int count)
{
    // The count is not clamped; the badge draws nothing for zero or less.
    badge.count = count;
    badge.repaint();
    repaint();
}

bool SK_NewsFeedComponent::isWebAddress (const juce::String& url)
{
    const auto trimmed = url.trim();

    for (const char* scheme : { "http://", "https://" })
        if (trimmed.startsWithIgnoreCase (scheme) && trimmed.length() > (int) std::strlen (scheme))
            return ! trimmed.containsAnyOf (" \t\r\n");

    return false;
}

juce::Image SK_NewsFeedComponent::makeSquareMarker()
{
    juce::Image image (juce::Image::ARGB, 8, 8, true);
    image.clear (image.getBounds(), juce::Colour (0xff42a2c8));
    return image;
}

juce::Image SK_NewsFeedComponent::makeStarMarker()
{
    juce::Image image (juce::Image::ARGB, 15, 15, true);
    juce::Graphics g (image);

    const float w = 15.0f, h = 15.0f;
    const float cx = w * 0.5f, cy = h * 0.5f;
    const float outer = 0.45f * h, inner = 0.2f * h;
    const float step = juce::MathConstants<float>::twoPi / 5.0f;

    juce::Path star;

    // Each turn adds an outer point and the inner point 36 degrees further on, with 72 degrees
    // between tips. Subtracting the cosine makes angle 0 point up, as y grows downwards: the first
    // tip is at 7.5, 7.5 - 6.75 = 0.75.
    for (int k = 0; k < 5; ++k)
    {
        const float a = (float) k * step;
        const float b = a + juce::MathConstants<float>::pi / 5.0f;
        const juce::Point<float> outerPoint (cx + std::sin (a) * outer, cy - std::cos (a) * outer);
        const juce::Point<float> innerPoint (cx + std::sin (b) * inner, cy - std::cos (b) * inner);

        if (k == 0)
            star.startNewSubPath (outerPoint);
        else
            star.lineTo (outerPoint);

        star.lineTo (innerPoint);
    }

    star.closeSubPath();
    g.setColour (juce::Colour (0xffc8c842));
    g.fillPath (star);
    return image;
}

juce::PopupMenu SK_NewsFeedComponent::buildNewsMenu() const
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    if (fetchedNews.isEmpty())
    {
        // This entry also has id 1, but choosing it does nothing because openNewsItem returns on
        // an empty list.
        menu.addItem (1, "No news to display");
        return menu;
    }

    for (int i = 0; i < fetchedNews.size(); ++i)
    {
        const auto& item = fetchedNews.getReference (i);
        const SK_NewsCacheEntry* entry = nullptr;

        // The first cache entry with the item's id decides. An item without an entry stays null
        // and is shown as unread.
        for (const auto& e : newsCache)
        {
            if (e.newsID == item.id)
            {
                entry = &e;
                break;
            }
        }

        // Items for this plugin get the star whether read or not. Other items are grey once read
        // and have the square marker until then. Ids start at 1 because a menu result of 0 means
        // it was dismissed.
        if (entry != nullptr && entry->newsRead && ! item.isForThisPlugin)
            menu.addColouredItem (i + 1, item.title, readItemColour);
        else if (item.isForThisPlugin)
            menu.addItem (i + 1, item.title, true, false, makeStarMarker());
        else
            menu.addItem (i + 1, item.title, true, false, makeSquareMarker());
    }

    return menu;
}

void SK_NewsFeedComponent::showNewsMenu()
{
    if (helpEnabled)
        helpBubble.reset();

    // The menu answers asynchronously, possibly after this component has been deleted, hence the
    // SafePointer.
    juce::Component::SafePointer<SK_NewsFeedComponent> safeThis (this);

    buildNewsMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withStandardItemHeight (40),
                                   [safeThis] (int result)
                                   {
                                       if (safeThis != nullptr)
                                           safeThis->openNewsItem (result);
                                   });

    // Restarting the shared timer also replaces a pending hover delay, so no help bubble appears
    // over the menu.
    timerPurpose = TimerPurpose::menuOpened;
    startTimer (2000);
}

void SK_NewsFeedComponent::openNewsItem (int result)
{
    // Drops a dismissed menu (0) and checks against the list as it is now, since it may have
    // shrunk while the menu was open. With three items, results 1 to 3 pass and 3 becomes index 2.
    if (fetchedNews.isEmpty() || result <= 0 || result > fetchedNews.size())
        return;

    const auto url = fetchedNews.getReference (result - 1).url.trim();

    if (isWebAddress (url) && openUrl)
        openUrl (juce::URL (url));
}

// The menu's own window takes the pointer as soon as it opens, so hovering in
// and out must not cancel the pending "menu opened" tick: the window marks the
// news read only once that tick has come.
void SK_NewsFeedComponent::mouseEnter (const juce::MouseEvent&)
{
    if (helpEnabled && timerPurpose != TimerPurpose::menuOpened)
    {
        timerPurpose = TimerPurpose::hoverHelp;
        startTimer (500);
    }
}

void SK_NewsFeedComponent::mouseExit (const juce::MouseEvent&)
{
    if (helpEnabled)
    {
        helpBubble.reset();

        if (timerPurpose != TimerPurpose::menuOpened)
        {
            timerPurpose = TimerPurpose::none;
            stopTimer();
        }
    }
}

void SK_NewsFeedComponent::mouseDown (const juce::MouseEvent&)
{
    showNewsMenu();
}

void SK_NewsFeedComponent::paint (juce::Graphics& g)
{
    g.setFont (makeFont (getTypefaceIcons(), (float) glyphSize));
    g.setColour (bellColour);
    g.drawFittedText (juce::String::charToString (bellGlyph), getLocalBounds(), juce::Justification::centred, 1);
}

void SK_NewsFeedComponent::resized()
{
    const int w = getWidth();
    // The badge starts at the middle and takes a third of the width: a bell 48 wide puts it at 24,
    // 4 with a size of 16 by 16.
    badge.setBounds (w / 2, 4, w / 3, w / 3);
}

void SK_NewsFeedComponent::timerCallback()
{
    if (timerPurpose == TimerPurpose::menuOpened)
    {
        newsMenuOpened = true;
    }
    else if (timerPurpose == TimerPurpose::hoverHelp && helpEnabled)
    {
        helpBubble.reset();
        helpBubble = std::make_unique<newsHelpPopupDisplayComponent> (*this, 24.0f);
        helpBubble->setAlwaysOnTop (true);
        helpBubble->setAllowedPlacement (juce::BubbleComponent::below);
        helpBubble->setLookAndFeel (&getLookAndFeel());

        // With a parent the bubble is its child; without one it becomes a desktop window of its
        // own. Both ways it is made visible further down.
        if (helpParent != nullptr)
            helpParent->addChildComponent (*helpBubble);
        else
            helpBubble->addToDesktop (0);

        helpBubble->setVisible (true);
        // The text is set before the position, because a bubble is placed according to the size of
        // its content.
        helpBubble->setText (helpText);
        helpBubble->setPosition (this);
    }

    // A JUCE timer repeats until stopped, so this makes each start a single tick. Clearing the
    // purpose lets mouseEnter start the hover delay again after a menu tick.
    timerPurpose = TimerPurpose::none;
    stopTimer();
}

//==============================================================================
void SK_NewsFeedComponent::notificationIcon::paint (juce::Graphics& g)
{
    if (count <= 0)
        return;

    const int w = getWidth(), h = getHeight();

    g.setColour (badgeColour);
    // The lower limit of 0 keeps a very small badge from getting negative sizes. At 16 by 16 the
    // circle is 14 across and the text area 10.
    g.fillEllipse (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2));
    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (juce::String (count), 3, 3, juce::jmax (0, w - 6), juce::jmax (0, h - 6),
                      juce::Justification::centred, 1);
}

//==============================================================================
SK_NewsFeedComponent::newsHelpPopupDisplayComponent::newsHelpPopupDisplayComponent (SK_NewsFeedComponent& bell, float fontHeight)
    : SK_HelpBubble (bell, juce::Font (fontHeight))
{
    // Expiry deletes the bubble through its owner, so helpBubble is null again. The captured
    // reference stays valid because the bell's destructor resets the bubble first.
    onExpire = [&bell] { bell.helpBubble.reset(); };
}

} // namespace sonderik
