/*
 * Builds a parameter's right-click menu, shows it without blocking and applies the chosen item.
 * showMenu returns at once, and the choice reaches menuCallback later, which flips the lock on the
 * parameter itself, raises a flag on the menu object or arms the MIDI learn state. The unlock-all
 * flag is only raised here, so acting on it and clearing it is left to the code that reads it.
 */
#include "SK_ControlContextualMenu.h"

namespace sonderik
{
    juce::String midiLearnTargetId;

    SK_ControlContextualMenu::SK_ControlContextualMenu (SK_FloatParameterBase* p)
        : parameter (p)
    {
        setName ("contextMenu");
    }

    SK_ControlContextualMenu::~SK_ControlContextualMenu()
    {
        learnState = nullptr;
    }

    juce::PopupMenu SK_ControlContextualMenu::createMenu()
    {
        juce::PopupMenu menu;
        menu.setLookAndFeel (&getLookAndFeel());

        // A null parameter still gives a usable menu, with an empty name and the lock item
        // unticked.
        const auto name = parameter != nullptr ? parameter->getName (255) : juce::String();
        menu.addSectionHeader ("Parameter: " + name);
        menu.addSeparator();
        menu.addItem (lockItem, "Lock parameter", true, isParameterLocked());
        menu.addItem (unlockAllItem, "Unlock All", true, false);

        if (midiLearnEnabled && parameter != nullptr)
        {
            midiLearnTargetId = parameter->paramID;
            menu.addSeparator();
            menu.addItem (midiLearnItem, "MIDI Learn...");
        }
        return menu;
    }

    void SK_ControlContextualMenu::showMenu()
    {
        auto menu = createMenu();
        auto* owner = getParentComponent();

        auto options = juce::PopupMenu::Options();
        if (owner != nullptr)
            options = options.withParentComponent (owner)
                             .withTargetComponent (owner)
                             .withTargetScreenArea (owner->getScreenBounds());

        // This component may be deleted while the menu is open; the safe pointer then turns null
        // and menuCallback returns early.
        juce::Component::SafePointer<SK_ControlContextualMenu> safeThis (this);
        menu.showMenuAsync (options, [safeThis] (int result) { menuCallback (result, safeThis.getComponent()); });
    }

    void SK_ControlContextualMenu::menuCallback (int result, SK_ControlContextualMenu* menu)
    {
        // JUCE reports 0 when the menu is dismissed without a choice.
        if (menu == nullptr || result == 0)
            return;

        switch (result)
        {
            case lockItem:
                if (menu->parameter != nullptr)
                    menu->parameter->locked = ! menu->parameter->locked;
                break;

            case unlockAllItem:
                menu->unlockAllRequested = true;
                break;

            case midiLearnItem:
                // Armed with this menu's own parameter: the shared target string
                // may since have been set by another menu or instance.
                if (menu->learnState != nullptr && menu->parameter != nullptr)
                {
                    menu->learnState->learning = true;
                    // Resets the controller on every arming, so one from an earlier learn is not
                    // carried over.
                    menu->learnState->controller = -1;
                    menu->learnState->targetId = menu->parameter->paramID;
                }
                break;

            default:
                break;
        }
    }
}
