#include "SK_PresetMenu.h"

namespace sonderik
{

SK_PresetMenu::SK_PresetMenu() = default;
SK_PresetMenu::~SK_PresetMenu() = default;

void SK_PresetMenu::scanFolder (const juce::String& folder)
{
    presetNames.clear();
    presetPaths.clear();
    rootFolder = folder;
    itemCounter = 0;

    juce::PopupMenu scratch;
    addFolderToMenu (scratch, rootFolder);
}

void SK_PresetMenu::addFolderToMenu (juce::PopupMenu& menu, const juce::String& folder)
{
    const juce::File dir (folder);

    if (folder.isEmpty() || ! dir.isDirectory())
        return;

    // Hidden children are listed too; folders and files interleave in natural
    // name order, so "2 C" comes before "10 B". The scan is bounded: the
    // folder may hold link loops or be the whole disk.
    SK_BoundedFolderScan scan ([] (const juce::File& f) { return f.getFileExtension().equalsIgnoreCase (".skp"); });
    addEntriesToMenu (menu, scan.scan (dir));
}

void SK_PresetMenu::addEntriesToMenu (juce::PopupMenu& menu, const std::vector<SK_BoundedFolderScan::Entry>& entries)
{
    for (const auto& entry : entries)
    {
        if (entry.isFolder)
        {
            juce::PopupMenu sub;
            addEntriesToMenu (sub, entry.children);
            menu.addSubMenu (entry.file.getFileName(), sub);
        }
        else
        {
            const auto name = entry.file.getFileNameWithoutExtension();
            menu.addItem (itemCounter + 1, name, true, currentIndex == itemCounter);
            presetNames.add (name);
            presetPaths.add (entry.file.getFullPathName());
            ++itemCounter;
        }
    }
}

void SK_PresetMenu::showText (const juce::String& text)
{
    setText (text, juce::sendNotificationAsync);
}

void SK_PresetMenu::selectPreset (int index)
{
    currentIndex = index;
    showText (presetNames[index]);
}

void SK_PresetMenu::applyIndex (int newIndex)
{
    if (newIndex >= 0)
    {
        currentIndex = newIndex;
        showText (presetNames[newIndex]);
    }
}

void SK_PresetMenu::selectPrevious()
{
    const int n = presetNames.size();
    const int previous = currentIndex - 1;
    applyIndex (previous > n - 1 ? 0 : (previous >= 0 ? previous : n - 1));
}

void SK_PresetMenu::selectNext()
{
    const int n = presetNames.size();
    const int next = currentIndex + 1;
    applyIndex (next > n - 1 ? 0 : (next >= 0 ? next : n - 1));
}

int SK_PresetMenu::indexOfPreset (const juce::String& name) const
{
    return presetNames.indexOf (name, false);
}

void SK_PresetMenu::setModified (bool modified)
{
    // Built from the stored name, so repeated calls never stack marks.
    const auto name = presetNames[currentIndex];
    showText (modified ? name + "*" : name);
}

juce::PopupMenu SK_PresetMenu::buildPopupMenu()
{
    presetNames.clear();
    presetPaths.clear();
    itemCounter = 0;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    addFolderToMenu (menu, rootFolder);
    menu.addSeparator();
    menu.addItem (openFolderItemId, "Open presets folder");
    return menu;
}

void SK_PresetMenu::showPopup()
{
    auto menu = buildPopupMenu();

    auto options = juce::PopupMenu::Options()
                       .withTargetComponent (targetComponent != nullptr ? targetComponent : this)
                       .withMinimumWidth (getWidth())
                       .withMaximumNumColumns (maxColumns)
                       .withStandardItemHeight (40)
                       .withPreferredPopupDirection (popupUpwards ? juce::PopupMenu::Options::PopupDirection::upwards
                                                                  : juce::PopupMenu::Options::PopupDirection::downwards);

    juce::Component::SafePointer<SK_PresetMenu> safeThis (this);
    menu.showMenuAsync (options, [safeThis] (int result) { menuCallback (result, safeThis.getComponent()); });
}

void SK_PresetMenu::menuCallback (int result, SK_PresetMenu* menu)
{
    if (menu == nullptr)
        return;

    menu->hidePopup();

    if (result == openFolderItemId)
    {
        if (menu->revealFolder)
            menu->revealFolder (juce::File (menu->rootFolder));
    }
    else if (result >= 1)
    {
        menu->currentIndex = result - 1;
        menu->showText (menu->presetNames[result - 1]);
    }
}

} // namespace sonderik
