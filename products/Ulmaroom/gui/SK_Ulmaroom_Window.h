/*
 * Declares the plugin editor's main component, which sits between its widgets and the audio
 * processor. User input arrives through the JUCE slider, combo box, button and mouse callbacks,
 * while a separate group of refresh methods brings the widgets, captions and preset menu up to
 * date. File choosing, confirmation, messages and web pages go through replaceable function
 * members. Member order matters, because C++ destroys members in reverse order of declaration.
 */
#pragma once

// The Ulmaroom window: laid out once in design units (1300 x 896) and scaled
// as a whole by the library's editor frame. Eight knobs, three foot switches,
// the display (algorithm selector and the value under the mouse), the preset
// bar and the logo menu. It holds no parameter state: the 50 ms refresh
// copies the processor's values into the widgets.
#include "SK_ProductWindow.h"

#include "FilmStripKnob.h"
#include "QuillonLookAndFeel.h"
#include "SK_ComboBox.h"
#include "SK_ImageButton.h"
#include "SK_NewAboutComponent.h"
#include "SK_NewsFeedComponent.h"
#include "SK_PresetMenu.h"
#include "SK_ScaledImage.h"
#include "SK_SettingsWindow.h"
#include "SK_SwappableImage.h"
#include "SK_TextButton.h"
#include "pluginLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sonderik
{
    // The listener bases are destroyed after the members, so widgets held here never outlive the
    // object they report to.
    class SK_Ulmaroom_Window : public juce::Component,
                               public juce::Slider::Listener,
                               public juce::ComboBox::Listener,
                               public juce::Button::Listener
    {
    public:
        using Processor = UlmaroomAudioProcessor;

        // The processor is kept by reference and not owned, so it must outlive the window.
        explicit SK_Ulmaroom_Window (Processor& processor);
        // Members are still alive while the destructor body runs, but the Component base outlasts
        // them. A look-and-feel set on the window itself therefore has to be detached in the body,
        // before its owner below is destroyed.
        ~SK_Ulmaroom_Window() override;

        void paint (juce::Graphics&) override;
        void resized() override;

        // One callback serves several sliders, so the pointer is what identifies the control that
        // moved.
        void sliderValueChanged (juce::Slider*) override;
        void sliderDragStarted (juce::Slider*) override;
        void sliderDragEnded (juce::Slider*) override;
        void comboBoxChanged (juce::ComboBox*) override;
        void buttonClicked (juce::Button*) override;

        // Knobs report hover here (the window listens to their mouse events).
        void mouseEnter (const juce::MouseEvent&) override;
        // Component is itself a mouse listener, so these two callbacks also fire for the window's
        // own area; the event's eventComponent tells the source.
        void mouseExit (const juce::MouseEvent&) override;

        // The returned pointer is borrowed: a JUCE processor owns its parameters, so callers must
        // not delete it.
        juce::AudioProcessorParameter* getParameterForComponent (juce::Component* component) const;
        void setParameterAndRefresh (juce::AudioProcessorParameter* parameter, float value);
        juce::String getHoveredParameterID() const;
        void updateValueCaptions();
        void updateParamCaptions (bool force);
        // Touches widgets, so it belongs on the message thread, where JUCE timers also run.
        void refreshFromProcessor();
        void syncControlLocks();
        void unlockAllControls();
        void syncPresetMenu();
        void savePresetWithDialog();
        void deleteCurrentPreset (const juce::String& presetFilePath);
        void setLayoutEditing (bool editing);

        //==========================================================================
        // Replaceable so tests and other hosts need not open system windows.
        std::function<void (const juce::URL&)> openWebPage = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
        // Has no default, and neither does confirm: calling an empty std::function throws
        // std::bad_function_call, so both need a target before use. The result arrives through the
        // callback, not as a return value.
        std::function<void (const juce::File& start, std::function<void (const juce::File&)>)> chooseSaveFile;
        std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)>)> confirm;
        // The default returns at once, before the user has dismissed the box, so code after the
        // call cannot assume the message was read.
        std::function<void (const juce::String& title, const juce::String& message)> showMessage =
            [] (const juce::String& title, const juce::String& message)
            { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };

        //==========================================================================
        Processor& processor;
        bool processorJustCreated = false;
        juce::Image backgroundImage;
        SK_ScaledImage background;

        // Declared before the widgets: destroyed after every one that draws with them.
        std::unique_ptr<pluginLookAndFeel> pluginLAF;
        std::unique_ptr<QuillonLookAndFeel> quillonLAF;

        SK_NewAboutComponent aboutBox;
        std::unique_ptr<SK_SettingsWindow> settingsWindow;
        std::unique_ptr<juce::Drawable> logo;
        SK_ComboBox logoMenu { "logoMenu" };
        std::unique_ptr<SK_TextButton> prevButton, nextButton, saveButton, delButton, randButton, resetButton;
        SK_PresetMenu presetMenu;
        juce::Label pluginVersion;
        juce::Label algoLabel;
        juce::Label paramLabel;
        // No valid index is -1, so comparing it with a first algorithm index such as 0 shows a
        // difference.
        int lastAlgorithm = -1;
        // Each caption ends in a space, so appending a value such as 40 gives "SIZE: 40".
        juce::String param1Caption { "SIZE: " }, param2Caption { "LF CUT: " };
        SK_ComboBox algoMenu { "algoMenu" };
        juce::OwnedArray<FilmStripKnob> ownedKnobs;
        juce::OwnedArray<SK_ImageButton> ownedSwitches;
        SK_SwappableImage param1CaptionImage, param2CaptionImage;
        // Raw pointers with no ownership; deleting an object held by an OwnedArray leaves any copy
        // of its pointer here dangling, so both must change together.
        juce::Array<FilmStripKnob*> knobs;
        juce::Array<SK_ImageButton*> switches;
        juce::Array<bool> knobHovered;
        std::unique_ptr<SK_NewsFeedComponent> newsFeed;
        bool newsListPassed = false, newsMarkedRead = false;
        juce::String currentPresetName;
        // Kept as a member so that successive draws continue one sequence instead of starting a
        // new generator each time.
        juce::Random random;
        bool layoutEditAllowed = SK_ProductWindow::layoutEditingOffered;
        bool layoutEditing = false;

        static constexpr int designWidth = SK_ProductWindow::designWidth, designHeight = SK_ProductWindow::designHeight;
        // Colours are ARGB: ff is full opacity, and 31, 30, 30 give red 49, green 48 and blue 48.
        const juce::Colour darkColour { 0xff313030 };
        const juce::Colour lightColour { 0xffececec };

        // Logo menu items; "Edit" only while layoutEditAllowed.
        void populateLogoMenu();

    private:
        void choosePresetFromMenu();
        void resetPreset();
        void randomize();
        void writePresetFile (const juce::File& file);
        void markModified();
        juce::String valueCaptionFor (const juce::String& id) const;
        FilmStripKnob* knobForParameter (const juce::String& id) const;

        // An asynchronous JUCE chooser must stay alive until its callback has run, so it is held
        // here and not in a local variable.
        std::unique_ptr<juce::FileChooser> saveChooser;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_Ulmaroom_Window)
    };
}
