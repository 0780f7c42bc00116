#pragma once

#include "SK_BoundedFileBrowser.h"
#include "Z9300CabChannel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace sonderik
{
// Rows with icon glyphs (size and date columns only on wide rows) and the
// browser's own arrangement of path box, go-up button, list and file name.
class cabLoaderList_LAF : public juce::LookAndFeel_V4
{
public:
    cabLoaderList_LAF();

    juce::Font getLabelFont (juce::Label&) override;

    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file,
                             const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    juce::Button* createFileBrowserGoUpButton() override;
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;

    // Rows wider than this show the size and date columns.
    static constexpr int wideRowWidth = 900;
};

// The impulse-response browser of one cabinet channel: a click, or moving the
// selection with the arrow keys, loads the file into that channel at once.
class SK_CabLoaderList : public juce::Component,
                         public juce::FileBrowserListener
{
public:
    explicit SK_CabLoaderList (Z9300CabChannel& channel);
    ~SK_CabLoaderList() override;

    void setRootFolder (const juce::String& path);
    void showImpulseFolder();
    void selectAdjacent (bool down);
    void syncToCurrentFile();

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    void selectionChanged() override                                {}
    void fileClicked (const juce::File&, const juce::MouseEvent&) override;
    void fileDoubleClicked (const juce::File&) override             {}
    void browserRootChanged (const juce::File&) override            {}

    juce::ListBox* getFileList() const;

    Z9300CabChannel& channel;
    cabLoaderList_LAF lookAndFeel;
    juce::String rootFolder;
    SK_BoundedListingFilter fileFilter { "*.wav;*.snkIR", "*", "audio files" };
    std::unique_ptr<SK_BoundedFileBrowser> browser;

private:
    void followFile (const juce::File& file);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_CabLoaderList)
};
} // namespace sonderik
