/*
 * Draws and lays out the impulse-response browser of one cabinet channel and hands the file picked
 * in it to that channel. The list component owns both the browser and the look-and-feel that
 * supplies its rows, go-up button and arrangement. Clicks and arrow keys end in the channel's
 * loadImpulseResponse. In the other direction the channel's impulseChanged flag lets
 * syncToCurrentFile move the browser to the file in use; the flag is lowered there and in
 * showImpulseFolder, and raised again when the component is destroyed.
 */
#include "SK_CabLoaderList.h"

#include "SK_Typefaces.h"

namespace sonderik
{
namespace
{
    struct ColourSetting { int id; juce::uint32 argb; };

    // Colours are ARGB with alpha in the top byte, so 0x00000000 is fully transparent and lets
    // whatever lies behind the browser show through.
    constexpr ColourSetting browserColours[] = {
        { juce::ListBox::backgroundColourId,                                  0x00000000 },
        { juce::ListBox::outlineColourId,                                     0x00000000 },
        { juce::ScrollBar::thumbColourId,                                     0xffffffff },
        { juce::DrawableButton::backgroundColourId,                           0x00000000 },
        { juce::DrawableButton::backgroundOnColourId,                         0x00000000 },
        { juce::FileBrowserComponent::currentPathBoxBackgroundColourId,       0x00000000 },
        { juce::DirectoryContentsDisplayComponent::highlightedTextColourId,   0xffffffff },
    };

    // One existing file can be picked at a time and its name cannot be typed. Without the
    // tree-view flag the browser shows a plain list, which is what getFileList casts to.
    constexpr int browserFlags = juce::FileBrowserComponent::openMode
                        | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::filenameBoxIsReadOnly
                        | juce::FileBrowserComponent::doNotClearFileNameOnRootChange;

    // Turns a point size into the face's matching JUCE height, held within 0.1 to 10000.
    juce::Font fontAtPoints (juce::Typeface::Ptr face, float points)
    {
        const auto font = juce::Font (face).withPointHeight (points);
        return font.withHeight (juce::jlimit (0.1f, 10000.0f, font.getHeight()));
    }

    // The display interface is not itself a Component, so the cast reaches colours set on the
    // list; findColour then falls back to the list's look. A list that is no Component takes its
    // colour from laf.
    juce::Colour listColour (juce::DirectoryContentsDisplayComponent& list, juce::LookAndFeel& laf, int id)
    {
        if (auto* c = dynamic_cast<juce::Component*> (&list))
            return c->findColour (id);

        return laf.findColour (id);
    }
}

//==============================================================================
cabLoaderList_LAF::cabLoaderList_LAF()
{
    for (const auto& c : browserColours)
        setColour (c.id, juce::Colour (c.argb));
}

juce::Font cabLoaderList_LAF::getLabelFont (juce::Label& label)
{
    // The component name decides, not the text: exactly "f" gets the regular face at 20 points,
    // while other labels get bold at 24.
    if (label.getName() == "f")
        return fontAtPoints (getTypefaceRegular(), 20.0f);

    return fontAtPoints (getTypefaceBold(), 24.0f);
}

void cabLoaderList_LAF::drawFileBrowserRow (juce::Graphics& g, int width, int height, const juce::File&,
                                            const juce::String& filename, juce::Image*,
                                            const juce::String& fileSizeDescription,
                                            const juce::String& fileTimeDescription, bool isDirectory,
                                            bool isItemSelected, int, juce::DirectoryContentsDisplayComponent& list)
{
    if (isItemSelected)
        g.fillAll (listColour (list, *this, juce::DirectoryContentsDisplayComponent::highlightColourId));

    {
        juce::Graphics::ScopedSaveState saved (g);
        g.setColour (juce::Colours::white);
        g.setFont (fontAtPoints (getTypefaceIcons(), 20.0f));
        // The icon image passed in is ignored; a private-use character of the icon typeface marks
        // folders and files apart. Its box ends at x = 30, just before the name starts at 32.
        g.drawText (juce::String::charToString (isDirectory ? (juce::juce_wchar) 0xf07b : (juce::juce_wchar) 0xf026),
                    juce::Rectangle<int> (2, 2, 28, height - 4), juce::Justification::centred, false);
    }

    g.setColour (listColour (list, *this, isItemSelected ? juce::DirectoryContentsDisplayComponent::highlightedTextColourId
                                                         : juce::DirectoryContentsDisplayComponent::textColourId));
    g.setFont ((float) height * 0.5f);

    // Folders and rows up to wideRowWidth give the name the full width, so a row of exactly 900
    // still has no size or date column.
    if (isDirectory || width <= wideRowWidth)
    {
        g.drawFittedText (filename, 32, 0, width - 32, height, juce::Justification::centredLeft, 1);
        return;
    }

    // Columns start at 70% and 80% of the width. At width 1000 the name runs from 32 to 700, the
    // size from 700 to 784 and the date from 800 to 984, each of the last two leaving a 16 pixel
    // gap.
    const int sizeX = juce::roundToInt ((float) width * 0.7f);
    const int dateX = juce::roundToInt ((float) width * 0.8f);

    g.drawFittedText (filename, 32, 0, sizeX - 32, height, juce::Justification::centredLeft, 1);

    g.setFont ((float) height * 0.5f);
    g.setColour (juce::Colour (0xff555555));
    g.drawFittedText (fileSizeDescription, sizeX, 0, dateX - sizeX - 16, height, juce::Justification::centredRight, 1);
    g.drawFittedText (fileTimeDescription, dateX, 0, width - dateX - 16, height, juce::Justification::centredRight, 1);
}

// The caller takes ownership of the returned button.
juce::Button* cabLoaderList_LAF::createFileBrowserGoUpButton()
{
    auto* button = new juce::DrawableButton ("up", juce::DrawableButton::ImageOnButtonBackground);

    juce::Path arrow;
    // The line runs from y = 200 to y = 0, so the arrow points up; shaft 80, head 200 wide and 100
    // long.
    arrow.addArrow ({ 100.0f, 200.0f, 100.0f, 0.0f }, 80.0f, 200.0f, 100.0f);

    juce::DrawablePath image;
    image.setFill (findColour (juce::TextButton::textColourOffId));
    image.setPath (arrow);

    // setImages keeps its own copy, so the local drawable may go out of scope.
    button->setImages (&image);
    return button;
}

// Cuts strips off one rectangle, so the order of the cuts is the layout: top row, bottom row,
// preview, and the list gets what is left. Each part may be null.
void cabLoaderList_LAF::layoutFileBrowserComponent (juce::FileBrowserComponent& browser,
                                                    juce::DirectoryContentsDisplayComponent* list,
                                                    juce::FilePreviewComponent* preview,
                                                    juce::ComboBox* currentPathBox,
                                                    juce::TextEditor* filenameBox, juce::Button* goUpButton)
{
    auto area = browser.getLocalBounds().reduced (40, 10);
    constexpr int rowHeight = 44;

    auto top = area.removeFromTop (rowHeight);

    // The 100 kept free here is the 12 gap plus the 88 button below. A browser 1000 wide leaves
    // 920 after the margins, so the path box gets 820.
    if (currentPathBox != nullptr)
        currentPathBox->setBounds (top.removeFromLeft (top.getWidth() - 100));

    top.removeFromLeft (12);

    if (goUpButton != nullptr)
        goUpButton->setBounds (top.removeFromLeft (88));

    auto bottom = area.removeFromBottom (rowHeight);

    if (filenameBox != nullptr)
    {
        // The 40 on the left is room for the label attached to the name box.
        filenameBox->setBounds (bottom.withTrimmedLeft (40));
        filenameBox->applyFontToAllText (fontAtPoints (getTypefaceRegular(), 18.0f));
        filenameBox->setJustification (juce::Justification::centredLeft);
    }

    if (preview != nullptr)
        preview->setBounds (area.removeFromRight (area.getWidth() / 3));

    if (auto* listComponent = dynamic_cast<juce::Component*> (list))
    {
        listComponent->setBounds (area.reduced (0, 10));
        // A focused list would consume the arrow keys itself, and SK_CabLoaderList::keyPressed
        // would not get to load the newly selected file.
        listComponent->setWantsKeyboardFocus (false);
    }
}

//==============================================================================
SK_CabLoaderList::SK_CabLoaderList (Z9300CabChannel& c)
    : channel (c)
{
    const auto currentPath = channel.getImpulseFile();
    const juce::File current (currentPath);
    // A stored path whose file has since gone counts as no file, and the browser opens at
    // rootFolder instead.
    const bool haveCurrent = currentPath.isNotEmpty() && current.existsAsFile();

    browser = std::make_unique<SK_BoundedFileBrowser> (browserFlags, haveCurrent ? current : juce::File (rootFolder), fileFilter);
    addAndMakeVisible (*browser);
    browser->setFilenameBoxLabel ("IR:");
    browser->addListener (this);
    browser->setWantsKeyboardFocus (true);
    browser->setLookAndFeel (&lookAndFeel);

    if (auto* list = getFileList())
    {
        list->setRowHeight (40);
        // The vertical step equals the row height set above, so one step scrolls by one row;
        // change both together.
        list->getViewport()->setSingleStepSizes (20, 40);
    }

    if (haveCurrent)
        followFile (current);
}

SK_CabLoaderList::~SK_CabLoaderList()
{
    // A browser built later follows the file in use.
    channel.impulseChanged = true;
    browser->removeListener (this);
    // Detach the look before the members are destroyed.
    browser->setLookAndFeel (nullptr);
}

juce::ListBox* SK_CabLoaderList::getFileList() const
{
    return dynamic_cast<juce::ListBox*> (browser->getDisplayComponent());
}

// The root goes first because setFileName looks the name up in the browser's current root.
void SK_CabLoaderList::followFile (const juce::File& file)
{
    browser->setRoot (file.getParentDirectory());
    browser->setFileName (file.getFileName());
    browser->refresh();
}

// Leaves impulseChanged alone, so if it is raised a later syncToCurrentFile still moves the
// browser to the file in use.
void SK_CabLoaderList::setRootFolder (const juce::String& path)
{
    rootFolder = path;
    browser->setRoot (juce::File (path));
}

void SK_CabLoaderList::showImpulseFolder()
{
    browser->setRoot (juce::File (channel.impulseFolder));
    browser->refresh();
    // Lowered so that the next syncToCurrentFile does not leave this folder again.
    channel.impulseChanged = false;
}

void SK_CabLoaderList::selectAdjacent (bool down)
{
    // Goes through keyPressed so that stepping from outside selects and loads just as the arrow
    // keys do; a hidden browser ignores it.
    if (isVisible())
        keyPressed (juce::KeyPress (down ? juce::KeyPress::downKey : juce::KeyPress::upKey));
}

void SK_CabLoaderList::syncToCurrentFile()
{
    // While the browser is hidden the flag stays raised, so the move happens on the first call
    // after it is shown.
    if (! channel.impulseChanged || ! isVisible())
        return;

    const auto currentPath = channel.getImpulseFile();
    const juce::File current (currentPath);

    // The flag also stays raised when the file is missing, so a later call tries again.
    if (currentPath.isEmpty() || ! current.existsAsFile())
        return;

    followFile (current);
    channel.impulseChanged = false;
}

void SK_CabLoaderList::fileClicked (const juce::File& file, const juce::MouseEvent&)
{
    channel.loadImpulseResponse (file.getFullPathName());
}

bool SK_CabLoaderList::keyPressed (const juce::KeyPress& key)
{
    // KeyPress equality includes the modifiers: Shift+Up does not match and is passed on to the
    // parent.
    if (key != juce::KeyPress (juce::KeyPress::upKey) && key != juce::KeyPress (juce::KeyPress::downKey))
        return false;

    if (auto* list = getFileList())
    {
        // The list must move its selection first, since the file loaded below is read from the
        // selection.
        list->keyPressed (key);

        if (auto* display = browser->getDisplayComponent())
            channel.loadImpulseResponse (display->getSelectedFile (0).getFullPathName());
    }

    return true;
}

void SK_CabLoaderList::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::transparentBlack);
}

void SK_CabLoaderList::resized()
{
    browser->setBounds (getLocalBounds());
}

} // namespace sonderik
