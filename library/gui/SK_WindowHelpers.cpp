/*
 * Supplies steps that windows share around parameters, dialogs and the preset menu. The two dialog
 * functions take the same path: a hook that is set receives the request and the function returns,
 * otherwise a JUCE dialog opens asynchronously. The answer can therefore arrive after the function
 * has returned, so whatever the callback captures must live until then. Nothing is stored here:
 * the chooser, the displayed name and the preset index belong to the caller.
 */
#include "SK_WindowHelpers.h"

void centreVerticallyOn (juce::Component& component, const juce::Component& reference)
{
    component.setTopLeftPosition (component.getX(),
                                  reference.getY() + reference.getHeight() / 2 - component.getHeight() / 2);
}

void setParameterAsGesture (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    // setValue() alone notifies no listener, so the separate message is what tells the host and
    // the other listeners.
    parameter.setValue (value);
    parameter.sendValueChangedMessageToListeners (value);
    parameter.endChangeGesture();
}

std::unique_ptr<juce::FileChooser> makeSavePresetChooser (const juce::String& initialFile, const juce::String& pattern)
{
    return std::make_unique<juce::FileChooser> ("Save Preset", juce::File (initialFile),
                                                pattern.isEmpty() ? juce::String ("*") : pattern, true);
}

void launchSavePresetDialog (const SaveFileChooserHook& chooseSaveFile,
                             std::unique_ptr<juce::FileChooser>& saveChooser,
                             const juce::File& start,
                             std::function<void (const juce::File&)> onChosen)
{
    auto whenChosen = [onChosen = std::move (onChosen)] (const juce::File& file)
    {
        // A cancelled chooser gives a default-constructed File, which is dropped here.
        if (file != juce::File())
            onChosen (file);
    };

    if (chooseSaveFile)
    {
        chooseSaveFile (start, whenChosen);
        return;
    }

    // launchAsync() returns at once, so the chooser has to outlive this call in the caller's
    // pointer. The assignment also destroys an earlier chooser.
    saveChooser = makeSavePresetChooser (start.getFullPathName());
    saveChooser->launchAsync (juce::FileBrowserComponent::saveMode
                                  | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [whenChosen] (const juce::FileChooser& chooser) { whenChosen (chooser.getResult()); });
}

void askOkCancel (const ConfirmHook& confirm, juce::MessageBoxIconType icon, const juce::String& title,
                  const juce::String& message, juce::Component* parent, std::function<void (bool)> whenAnswered)
{
    if (confirm)
    {
        confirm (title, message, whenAnswered);
        return;
    }

    // The box reports 1 for OK and 0 for Cancel, so comparing with 1 gives the yes or no.
    juce::AlertWindow::showOkCancelBox (icon, title, message, "OK", "Cancel", parent,
                                        juce::ModalCallbackFunction::create ([whenAnswered] (int result)
                                                                             { whenAnswered (result == 1); }));
}

void syncPresetMenuTo (sonderik::SK_PresetMenu& menu, juce::String& displayedName, float& currentPresetIndex,
                       const juce::String& currentName, const juce::String& initPresetName,
                       const SK_PluginSettings& settings)
{
    if (currentPresetIndex == 0.0f && currentName.isEmpty())
    {
        displayedName = initPresetName;
        const int index = menu.indexOfPreset (initPresetName);
        currentPresetIndex = (float) index;

        if (index >= 0)
            menu.selectPreset (index);

        return;
    }

    displayedName = currentName;
    const int index = menu.indexOfPreset (displayedName);
    currentPresetIndex = (float) index;

    // A name the menu doesn't know leaves its selection and modified mark as they were, while
    // currentPresetIndex keeps the negative index.
    if (index >= 0)
    {
        menu.selectPreset (index);
        menu.setModified (settings.presetModified);
    }
}
