#include "SK_PresetMenu.h"

#include <algorithm>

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
    // name order, so "2 C" comes before "10 B".
    auto children = dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*");

    std::stable_sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareNatural (b.getFullPathName(), false) < 0;
    });

    for (const auto& child : children)
    {
        if (child.isDirectory())
        {
            juce::PopupMenu sub;
            addFolderToMenu (sub, child.getFullPathName());
            menu.addSubMenu (child.getFileName(), sub);
        }
        else if (child.getFileExtension().equalsIgnoreCase (".skp"))
        {
            menu.addItem (itemCounter + 1, child.getFileNameWithoutExtension(), true, currentIndex == itemCounter);
            presetNames.add (child.getFileNameWithoutExtension());
            presetPaths.add (child.getFullPathName());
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
