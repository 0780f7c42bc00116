/*
 * Tests a news bell through its visible results: rendered pixels, popup menu items, recorded links
 * and timer state. Each test builds its own component and, where it needs news, puts items
 * straight into fetchedNews, from which buildNewsMenu makes the menu. Menu ids are positions in
 * that list plus one, and openNewsItem takes the same numbers. The link tests replace openUrl with
 * a recorder, so no browser starts. The mouse tests need a window on the desktop and a pumped
 * message loop, because menu reporting and the help bubble both run on delays.
 */
#include "SK_NewsFeedComponent.h"
#include "WidgetTestHelpers.h"

#include <gtest/gtest.h>

using namespace sonderik;
using namespace widget_tests;

namespace
{
SK_NewsItem newsItem (int id, const juce::String& title, bool forThisPlugin, const juce::String& url = "https://example.com/n")
{
    SK_NewsItem item;
    item.id = id;
    item.title = title;
    item.url = url;
    item.isForThisPlugin = forThisPlugin;
    return item;
}

// Belongs to the news item with the same id. An item without an entry counts as unread, as the
// "Not cached" case below expects.
SK_NewsCacheEntry cacheEntry (int id, bool read)
{
    SK_NewsCacheEntry e;
    e.newsID = id;
    e.newsRead = read;
    return e;
}

// What a menu item shows: its text, and its marker as the colour of the icon's
// centre pixel, "grey" for a coloured item, "-" for none.
struct ShownItem
{
    int id;
    juce::String text, marker;
};

// The icon is looked at first, so the text colour counts only for items without one. The result is
// the ARGB hex of the centre pixel, "@" and the image width: an opaque 8 px square of 42A2C8 gives
// "FF42A2C8@8".
juce::String markerOf (const juce::PopupMenu::Item& item)
{
    // An item without an image gives a null pointer here; the cast then yields null as well and
    // the colour test below decides.
    if (auto* drawable = dynamic_cast<juce::DrawableImage*> (item.image.get()))
    {
        const auto image = drawable->getImage();
        return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).toDisplayString (true)
             + "@" + juce::String (image.getWidth());
    }

    return item.colour == juce::Colour (0xffacacac) ? "grey" : "-";
}

// Copies the values out, because callers pass a temporary menu that is gone once the full
// expression ends. Sub-menus are not entered.
std::vector<ShownItem> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<ShownItem> out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        out.push_back ({ it.getItem().itemID, it.getItem().text, markerOf (it.getItem()) });
    return out;
}

// Expected markers in the format of markerOf. The width tells the two shapes apart even if their
// colours were changed to match.
const juce::String square = "FF42A2C8@8";
const juce::String star = "FFC8C842@15";
} // namespace

TEST (NewsBell, BadgeShowsTheUnreadCount)
{
    SK_NewsFeedComponent bell (juce::Colours::white);
    bell.setSize (48, 48);
    // The badge takes a third of the bell's size: 48 / 3 = 16 here, and 120 / 3 = 40 further down.
    EXPECT_EQ (bell.badge.getBounds(), juce::Rectangle<int> (24, 4, 16, 16));
    EXPECT_TRUE (bell.badge.isVisible());

    // At zero nothing may be drawn, neither the disc nor a "0". ASSERT ends the test at the first
    // wrong pixel instead of reporting up to 16 * 16 = 256 of them.
    bell.setUnreadCount (0);
    const auto empty = render (bell.badge);
    for (int y = 0; y < empty.getHeight(); ++y)
        for (int x = 0; x < empty.getWidth(); ++x)
            ASSERT_EQ (empty.getPixelAt (x, y).getAlpha(), 0);

    bell.setSize (120, 120);                            // a badge of 40 px, big enough to read
    bell.setUnreadCount (12);
    EXPECT_EQ (bell.badge.count, 12);
    const auto badge = render (bell.badge);
    // In a 40 px badge this pixel is 14 px left of the centre (20, 20): inside the disc of radius
    // 20, but clear of the digits, so it shows the plain fill.
    EXPECT_EQ (badge.getPixelAt (6, 20), juce::Colour (0xffb22c2c));
    EXPECT_EQ (badge.getPixelAt (0, 0).getAlpha(), 0);  // outside the disc

    // Exact white finds the solid parts of the digits; blended edge pixels do not match. The low
    // limit proves that text was drawn without depending on the shapes of one font.
    int whitePixels = 0;
    for (int y = 0; y < badge.getHeight(); ++y)
        for (int x = 0; x < badge.getWidth(); ++x)
            if (badge.getPixelAt (x, y) == juce::Colour (0xffffffff))
                ++whitePixels;
    EXPECT_GT (whitePixels, 10);
}

TEST (NewsBell, BellGlyphIsDrawnInItsColour)
{
    // A colour other than white, so that white badge digits cannot be counted as part of the
    // glyph.
    SK_NewsFeedComponent bell (juce::Colour (0xffe8e0cb));
    bell.useLargeIcon();
    EXPECT_EQ (bell.glyphSize, 24);
    bell.setSize (48, 48);

    const auto image = render (bell);
    int bellPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) == juce::Colour (0xffe8e0cb))
                ++bellPixels;
    EXPECT_GT (bellPixels, 20);
}

TEST (NewsBell, EmptyListGivesOneItemThatOpensNothing)
{
    SK_NewsFeedComponent bell (juce::Colours::white);
    juce::StringArray opened;
    bell.openUrl = [&] (const juce::URL& u) { opened.add (u.toString (false)); };

    const auto items = itemsOf (bell.buildNewsMenu());
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].id, 1);
    EXPECT_EQ (items[0].text, "No news to display");

    // Id 1 is the placeholder here and has no news item behind it, so it must not be used as index
    // 0 of the empty list.
    bell.openNewsItem (1);
    EXPECT_TRUE (opened.isEmpty());
}

TEST (NewsBell, MarkersForOwnReadAndOtherItems)
{
    SK_NewsFeedComponent bell (juce::Colours::white);
    bell.fetchedNews.add (newsItem (10, "Other, read", false));
    bell.fetchedNews.add (newsItem (11, "Other, unread", false));
    bell.fetchedNews.add (newsItem (12, "Own, read", true));
    bell.fetchedNews.add (newsItem (13, "Own, unread", true));
    bell.fetchedNews.add (newsItem (14, "Not cached", false));
    // Item 14 gets no entry on purpose. The other four cover both read states for both kinds of
    // item.
    bell.setNewsCache ({ cacheEntry (10, true), cacheEntry (11, false), cacheEntry (12, true), cacheEntry (13, false) });

    const auto items = itemsOf (bell.buildNewsMenu());
    ASSERT_EQ (items.size(), 5u);

    // The read state changes the marker only for items about other products; own items keep the
    // star either way.
    const std::pair<const char*, juce::String> expected[] = {
        { "Other, read",   "grey" },
        { "Other, unread", square },
        { "Own, read",     star },
        { "Own, unread",   star },
        { "Not cached",    square },
    };

    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].id, (int) i + 1);
        EXPECT_EQ (items[i].text, juce::String (expected[i].first));
        EXPECT_EQ (items[i].marker, expected[i].second) << expected[i].first;
    }
}

TEST (NewsBell, StarMarkerHasItsPointAtTheTop)
{
    const auto image = SK_NewsFeedComponent::makeStarMarker();
    EXPECT_EQ (image.getWidth(), 15);
    EXPECT_EQ (image.getHeight(), 15);
    // Pixel (7, 1) lies just below the tip, where the star is narrow and covers it only partly,
    // hence a limit of 100 instead of 255. A star drawn upside down would fail this line and the
    // next.
    EXPECT_GT (image.getPixelAt (7, 1).getAlpha(), 100);     // top point (7.5, 0.75)
    EXPECT_EQ (image.getPixelAt (7, 13).getAlpha(), 0);      // between the two lower points
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

TEST (NewsBell, OnlyWebAddressesAreOpened)
{
    SK_NewsFeedComponent bell (juce::Colours::white);
    juce::StringArray opened;
    // Passing true keeps the query part, so "?utm=x" must arrive unchanged.
    bell.openUrl = [&] (const juce::URL& u) { opened.add (u.toString (true)); };

    const char* urls[] = {
        "https://example.com/news/1?utm=x",
        "HTTP://example.com/news/2",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://example.com/a",
        "/usr/bin/xterm",
        "",
        "https://",
        "http://example.com/a b",
    };

    for (int i = 0; i < (int) std::size (urls); ++i)
        bell.fetchedNews.add (newsItem (i, "n" + juce::String (i), false, urls[i]));

    // Nine addresses have ids 1 to 9. The loop also tries 0, which JUCE reports for a dismissed
    // menu, and 10, one past the end; both must open nothing.
    for (int r = 0; r <= (int) std::size (urls) + 1; ++r)
        bell.openNewsItem (r);

    // The scheme is matched without regard to case, but the address is passed on as written. A
    // scheme without a host and an address with a space are refused. Comparing whole arrays also
    // checks the order and that nothing was opened twice.
    EXPECT_EQ (opened, juce::StringArray ({ "https://example.com/news/1?utm=x", "HTTP://example.com/news/2" }));
}

TEST (NewsBell, MenuOpenedIsReportedTwoSecondsAfterShowing)
{
    juce::Component window;
    window.setBounds (50, 50, 300, 200);
    // Gives the window a native peer, without which the bell inside it would not count as showing
    // on screen.
    window.addToDesktop (0);
    window.setVisible (true);

    SK_NewsFeedComponent bell (juce::Colours::white);
    bell.setBounds (10, 10, 48, 48);
    window.addAndMakeVisible (bell);

    bell.mouseDown (mouseEvent (bell, leftButton));
    // The call returns true only if a menu was open, so this also proves that the click showed
    // one.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());   // closed at once
    EXPECT_FALSE (bell.newsMenuOpened);

    // The checks at 1000 ms and 2300 ms lie on either side of the two-second mark. Closing the
    // menu early must not cancel the report.
    pumpMessages (1000);
    EXPECT_FALSE (bell.newsMenuOpened);
    pumpMessages (1300);
    EXPECT_TRUE (bell.newsMenuOpened);
    // The delay runs once; a timer left running would repeat the report.
    EXPECT_FALSE (bell.isTimerRunning());
}

TEST (NewsBell, HoverHelpBubble)
{
    juce::Component window;
    window.setBounds (50, 50, 300, 200);
    window.addToDesktop (0);
    window.setVisible (true);

    SK_NewsFeedComponent bell (juce::Colours::white);
    bell.setBounds (100, 100, 48, 48);
    window.addAndMakeVisible (bell);
    bell.setHelpText ("News");

    // Without help enabled nothing is timed.
    bell.mouseEnter (mouseEvent (bell));
    EXPECT_FALSE (bell.isTimerRunning());

    bell.enableHelpPopup (&window);

    // In and out within 500 ms: no bubble.
    bell.mouseEnter (mouseEvent (bell));
    // 200 ms is short of the delay, but the 500 ms after the exit bring the total to 700 ms, so a
    // timer that was not stopped would have shown the bubble by then.
    pumpMessages (200);
    bell.mouseExit (mouseEvent (bell));
    pumpMessages (500);
    EXPECT_EQ (bell.helpBubble, nullptr);

    bell.mouseEnter (mouseEvent (bell));
    // 150 ms more than the delay, as slack for a slow machine. The ASSERT that follows guards the
    // lines that dereference the bubble.
    pumpMessages (650);
    ASSERT_NE (bell.helpBubble, nullptr);
    EXPECT_EQ (bell.helpBubble->text, "News");
    EXPECT_EQ (bell.helpBubble->getParentComponent(), &window);
    EXPECT_TRUE (bell.helpBubble->isVisible());
    EXPECT_EQ (bell.helpBubble->font.getHeight(), 24.0f);

    // No messages are pumped after the exit, so the bubble has to go within the call itself.
    bell.mouseExit (mouseEvent (bell));
    EXPECT_EQ (bell.helpBubble, nullptr);
}

TEST (NewsBell, PointerLeavingForTheMenuStillReportsItOpened)
{
    juce::Component window;
    window.setBounds (50, 50, 300, 200);
    window.addToDesktop (0);
    window.setVisible (true);

    SK_NewsFeedComponent bell (juce::Colours::white);
    bell.setBounds (10, 10, 48, 48);
    window.addAndMakeVisible (bell);
    bell.setHelpText ("News");
    bell.enableHelpPopup (&window);

    // The pointer moves from the bell into the menu and back while it is open.
    bell.mouseEnter (mouseEvent (bell));
    // The press comes while the help delay from mouseEnter is still pending. From here on the
    // menu's delay has priority: leaving must not stop it, and entering again must not replace it
    // with the help delay.
    bell.mouseDown (mouseEvent (bell, leftButton));
    bell.mouseExit (mouseEvent (bell));
    pumpMessages (300);
    bell.mouseEnter (mouseEvent (bell));
    juce::PopupMenu::dismissAllActiveMenus();

    // With the 300 ms above this makes 2300 ms since the press, enough for the two-second report.
    pumpMessages (2000);
    EXPECT_TRUE (bell.newsMenuOpened);
    EXPECT_EQ (bell.helpBubble, nullptr);
}
