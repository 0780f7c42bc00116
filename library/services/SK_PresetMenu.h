#pragma once

#include "SK_BoundedFolderScan.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace sonderik
{

// The preset selector: a combo box that shows the current preset's name and,
// when clicked, opens a popup built from the preset folder tree on disk. The
// two lists hold the display names and full paths in menu order; index i is
// popup item id i + 1. Message thread only.
class SK_PresetMenu : public juce::ComboBox
{
public:
    SK_PresetMenu();
    ~SK_PresetMenu() override;

    void scanFolder (const juce::String& folder);

    void selectPreset (int index);
    void selectPrevious();
    void selectNext();
    int indexOfPreset (const juce::String& name) const;
    void setModified (bool modified);

    void useThreeColumns()                      { maxColumns = 3; }
    void useTwoColumns()                        { maxColumns = 2; }

    void showPopup() override;

    // Rebuilds the lists and returns the popup that showPopup shows.
    juce::PopupMenu buildPopupMenu();

    static void menuCallback (int result, SK_PresetMenu* menu);

    // Shows the presets folder in the system file browser; replaceable so that
    // tests need not open one.
    std::function<void (const juce::File&)> revealFolder = [] (const juce::File& f) { f.revealToUser(); };

    int currentIndex = 1;
    juce::String rootFolder;
    int itemCounter = 0;
    juce::StringArray presetPaths;
    juce::StringArray presetNames;
    int maxColumns = 1;
    bool popupUpwards = false;
    juce::Component* targetComponent = this;

    static constexpr int openFolderItemId = -1;

private:
    void addFolderToMenu (juce::PopupMenu& menu, const juce::String& folder);
    void addEntriesToMenu (juce::PopupMenu& menu, const std::vector<SK_BoundedFolderScan::Entry>& entries);
    void showText (const juce::String& text);
    void applyIndex (int newIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_PresetMenu)
};

} // namespace sonderik
