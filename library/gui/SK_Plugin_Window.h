#pragma once

// The product window. One class for every product: the bodies shared by all
// products (presets, logo menu, gestures, locks, bars, drawing) are compiled
// from library/gui/window; the product supplies its construction, pages,
// refresh, button handling and control map in its own gui sources, and names
// its processor and window constants in its SK_ProductWindow.h.
#include "SK_WindowDefaults.h"
#include "SK_ProductWindow.h"

#include "FilmStripKnob.h"
#include "SK_Animation.h"
#include "SK_ColorKnob.h"
#include "SK_ComboBox.h"
#include "SK_ImageButton.h"
#include "SK_NewAboutComponent.h"
#include "SK_NewsFeedComponent.h"
#include "SK_PresetMenu.h"
#include "SK_SettingsWindow.h"
#include "SK_TextButton.h"
#include "pluginLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The product's own widgets (pages, section buttons, browsers, preset bars):
// defined by the product; the window owns one.
struct SK_ProductWindowControls;
struct SK_ProductWindowControlsDeleter
{
    void operator() (SK_ProductWindowControls*) const noexcept;    // product body
};

class SK_Plugin_Window : public juce::Component,
                         public juce::Slider::Listener,
                         public juce::ComboBox::Listener,
                         public juce::Button::Listener
{
public:
    using Processor = SK_WindowProcessor;

    // Product body: builds the children, files them into the lists below and
    // shows the processor's page.
    explicit SK_Plugin_Window (Processor& processor);
    ~SK_Plugin_Window() override;

    //==============================================================================
    // juce::Component (library bodies)
    void paint (juce::Graphics&) override;
    void resized() override;

    // juce::Slider::Listener (library bodies): every slider of the window.
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    // juce::ComboBox::Listener (library body): logo menu and preset menu.
    void comboBoxChanged (juce::ComboBox*) override;

    // juce::Button::Listener (product body).
    void buttonClicked (juce::Button*) override;

    //==============================================================================
    // Presets (library bodies)
    void savePresetWithDialog();
    void deleteCurrentPreset (const juce::String& presetFilePath);
    // Previous, next, save and delete of the preset bar; false for any other button.
    bool handlePresetBarButton (juce::Button* button);
    void syncPresetMenu();

    // Logo menu: the shared items with the product's sizes (library body).
    void populateLogoMenu();
    void setLayoutEditMode (bool editing);

    //==============================================================================
    // Controls and locks (library bodies)
    void setParameterFromUI (juce::AudioProcessorParameter* parameter, float value);
    void unlockAllControls();
    void syncControlLocks();         // processor table -> controls
    void copyControlLocksToProcessor(); // controls -> processor table, honouring "Unlock All"

    // Places the fixed bars at their design coordinates (part of resized).
    void layoutTopBar();
    void layoutBottomBar();

    // Builds the preset bar's icon buttons (previous, next, save, delete, random, reset)
    // in the product's colours; the window listens to them.
    void createPresetBarButtons (juce::Colour textColour, juce::Colour helpBackground, juce::Colour helpText);

    // Builds the transparent logo menu and the preset menu (scanned from the presets folder).
    void createLogoMenu (juce::Colour textColour);
    void createPresetMenu (juce::Colour arrowColour, juce::Colour textColour, bool threeColumns);

    // Hands the fetched news to the bell once handOver holds, and marks them
    // read once the user has opened the bell's menu. A template so windows
    // whose processor has no newsfeed never compile it.
    template <typename P = Processor>
    void syncNewsBell (bool handOver)
    {
        if (newsBell == nullptr)
            return;

        P& p = processor;

        if (handOver && ! newsHandedToBell)
        {
            newsBell->fetchedNews = p.getFetchedNews();
            newsBell->repaint();
            newsBell->setUnreadCount (p.getUnreadNewsCount());
            newsHandedToBell = true;
            newsBell->setNewsCache (p.getNewsCache());
        }

        if (newsBell->newsMenuOpened && ! newsMarkedRead)
        {
            p.markAllNewsRead();
            newsBell->setUnreadCount (p.getUnreadNewsCount());
            newsMarkedRead = true;
            newsBell->setNewsCache (p.getNewsCache());
            repaint();
        }
    }

    //==============================================================================
    // Product bodies
    void showPage (int page);
    void refreshFromProcessor();
    juce::AudioProcessorParameter* getParameterForComponent (juce::Slider* slider);

    //==============================================================================
    // Owns a product widget created during construction; children owned this
    // way are destroyed in reverse order of creation.
    template <typename WidgetType, typename... Args>
    WidgetType* addOwned (Args&&... args)
    {
        auto* w = new WidgetType (std::forward<Args> (args)...);
        ownedControls.add (w);
        return w;
    }

    //==============================================================================
    // Replaceable so tests and other hosts need not open system windows.
    std::function<void (const juce::URL&)> openWebPage = [] (const juce::URL& url) { url.launchInDefaultBrowser(); };
    // Asks for a file to save to, starting at the given file; calls back with
    // the choice, or File() when cancelled.
    std::function<void (const juce::File& start, std::function<void (const juce::File&)>)> chooseSaveFile;
    // OK/Cancel question; calls back with true for OK.
    std::function<void (const juce::String& title, const juce::String& message, std::function<void (bool)>)> confirm;
    std::function<void (const juce::String& title, const juce::String& message)> showMessage =
        [] (const juce::String& title, const juce::String& message)
        { juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message); };
    // Shows each section preset bar's own modified mark (set by products that have them).
    std::function<void()> showSectionModifiedMarks;

    //==============================================================================
    Processor& processor;
    bool presetResyncPending = false;
    bool newsHandedToBell = false;
    bool newsMarkedRead = false;
    bool layoutEditMode = false;
    bool layoutEditingOffered = SK_ProductWindow::layoutEditingOffered;
    int currentPage = SK_ProductWindow::defaultPage;
    juce::String displayedPresetName;
    juce::Random randomGenerator;
    juce::Image backgroundImage;

    // Declared first: destroyed after every child that draws with it.
    std::unique_ptr<pluginLookAndFeel> lookAndFeel;

    std::unique_ptr<sonderik::SK_NewAboutComponent> aboutComponent;
    std::unique_ptr<sonderik::SK_SettingsWindow> settingsWindow;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<sonderik::SK_ComboBox> logoMenu;
    std::unique_ptr<sonderik::SK_PresetMenu> presetMenu;
    std::unique_ptr<SK_TextButton> prevButton, nextButton, saveButton, delButton, randButton, resetButton, hqButton;
    std::unique_ptr<juce::Label> pluginVersion;
    std::unique_ptr<sonderik::SK_NewsFeedComponent> newsBell;
    std::unique_ptr<sonderik::SK_ColorKnob> inKnob, outKnob;
    std::unique_ptr<SK_TextButton> audioSettingsButton;

    // Widgets of the product's own classes, in creation order.
    juce::OwnedArray<juce::Component> ownedControls;
    std::unique_ptr<SK_ProductWindowControls, SK_ProductWindowControlsDeleter> productControls;

    // Bottom bar, filled by the product (non-owning): section buttons in
    // display order with their captions, and the IN / OUT captions.
    juce::Array<juce::Button*> sectionButtons;
    juce::Array<juce::Label*> sectionCaptions;
    juce::Label* inCaption = nullptr;
    juce::Label* outCaption = nullptr;

    // Lock and layout-edit lists (non-owning).
    juce::Array<sonderik::FilmStripKnob*> knobList;
    juce::Array<SK_Animation*> animationList;
    juce::Array<sonderik::SK_ImageButton*> buttonList;
    juce::Array<sonderik::SK_ColorKnob*> colorKnobList;

    // Components of each page, by page index.
    std::vector<juce::Array<juce::Component*>> pageComponents;

private:
    void choosePresetFromMenu();
    void writePresetFile (const juce::File& file);
    void showSettingsWindow();
    bool isLockIndexValid (int index) const noexcept;
    juce::Label* captionFor (juce::Slider* slider) const;

    std::unique_ptr<juce::FileChooser> saveChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_Plugin_Window)
};
