/*
 * Builds the main window around a plug-in holder and keeps the window, its content and the plug-in
 * editor at matching sizes. The constructor makes the holder first, then the content, then fits
 * and places the window. A size change can start at the editor, in which case the content takes
 * its size and the window follows, or at the window, where the constrainer applies the editor's
 * own limits before the content passes the size on. The content reaches the processor through the
 * holder, so it must be deleted before the plug-in or the holder.
 */
#include "SK_StandaloneFilterWindow.h"
#include "SK_StandaloneServices.h"

namespace sonderik
{

SK_StandaloneFilterWindow::SK_StandaloneFilterWindow (const juce::String& title,
                                                      juce::Colour backgroundColour,
                                                      juce::PropertySet* settingsToUse,
                                                      bool takeOwnershipOfSettings,
                                                      const juce::String& preferredDefaultDeviceName,
                                                      const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                      const juce::Array<PluginInOuts>& constrainToConfiguration,
                                                      bool autoOpenMidiDevices)
    : DocumentWindow (title, backgroundColour, DocumentWindow::minimiseButton | DocumentWindow::closeButton),
      optionsButton ("Options")
{
    // The constrainer has no content yet and uses the plain JUCE checks until updateContent()
    // gives it one.
    setConstrainer (&decoratorConstrainer);
    setUsingNativeTitleBar (true);
    setTitleBarButtonsRequired (DocumentWindow::minimiseButton | DocumentWindow::closeButton, false);

    // Calls the Component version by name because the button belongs to the window itself and not
    // to the content; ResizableWindow overrides the plain call in debug builds to warn about that.
    Component::addAndMakeVisible (optionsButton);
    optionsButton.addListener (this);
    optionsButton.setTriggeredOnMouseDown (true);

    pluginHolder = std::make_unique<SK_StandalonePluginHolder> (settingsToUse, takeOwnershipOfSettings,
                                                                preferredDefaultDeviceName, preferredSetupOptions,
                                                                constrainToConfiguration, autoOpenMidiDevices);

    // Needs the holder from the step above: the content's constructor reads the processor and the
    // mute value from it.
    updateContent();

    // -100 marks a coordinate that was never stored, so a window left at exactly -100 also counts
    // as having no position.
    const auto windowX = pluginHolder->settings != nullptr ? pluginHolder->settings->getIntValue ("windowX", -100) : -100;
    const auto windowY = pluginHolder->settings != nullptr ? pluginHolder->settings->getIntValue ("windowY", -100) : -100;

    {
        const auto& displays = juce::Desktop::getInstance().getDisplays();
        // Both coordinates must be stored to look up the display they lie on; otherwise the window
        // is fitted to the primary display.
        const auto* display = windowX != -100 && windowY != -100 ? displays.getDisplayForPoint ({ windowX, windowY }) : nullptr;

        if (display == nullptr)
            display = displays.getPrimaryDisplay();

        if (display != nullptr)
            fitToUserArea (display->userArea);
    }

    // Comes after the fitting, since the position is worked out from the final width and height.
    const auto topLeft = placeWindow (getWidth(), getHeight(), windowX, windowY,
                                      juce::Desktop::getInstance().getDisplays().displays);
    setBoundsConstrained ({ topLeft.x, topLeft.y, getWidth(), getHeight() });

    // Only an editor made by the processor itself is its active editor. With the generic editor
    // this finds none and the window's resizability is left as it is.
    if (auto* processor = getAudioProcessor())
        if (auto* editor = processor->getActiveEditor())
            setResizable (editor->isResizable(), false);

    // The product window's audio-settings button reaches the dialog through
    // the library, which knows nothing of this class. Registered here rather
    // than by a static initialiser, which a static link would drop.
    SK_StandaloneServices::setAudioSettingsOpener ([]
    {
        // Looks up the holder at the time of the call and captures nothing, so the registered
        // function does not depend on this window still existing.
        if (auto* holder = SK_StandalonePluginHolder::getInstance())
            holder->showAudioSettingsDialog();
    });
}

SK_StandaloneFilterWindow::~SK_StandaloneFilterWindow()
{
    if (pluginHolder->settings != nullptr)
    {
        // Read back by the next window's constructor; only the position is stored, as the size
        // comes from the editor.
        pluginHolder->settings->setValue ("windowX", getX());
        pluginHolder->settings->setValue ("windowY", getY());
    }

    // Audio stops before anything is taken down. The content goes next because its destructor
    // still asks the holder for the processor, and the holder goes last.
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder = nullptr;
}

// Returns the window's top left corner. A stored position is kept but pulled into the user area of
// the display it overlaps most; without one the window is centred on the main display. With no
// displays at all, the stored values are returned, or 0 for a missing one.
juce::Point<int> SK_StandaloneFilterWindow::placeWindow (int width, int height, int storedX, int storedY,
                                                         const juce::Array<juce::Displays::Display>& displays)
{
    if (displays.isEmpty())
        return { storedX == -100 ? 0 : storedX, storedY == -100 ? 0 : storedY };

    if (storedX != -100 && storedY != -100)
    {
        const juce::Rectangle<int> wanted (storedX, storedY, width, height);
        const juce::Displays::Display* best = nullptr;
        // Starts below any real area, so even a display with no overlap sets best and the pointer
        // is not null after the loop.
        int bestOverlap = -1;

        for (auto& d : displays)
        {
            const auto overlap = d.totalArea.getIntersection (wanted);
            const auto area = overlap.getWidth() * overlap.getHeight();

            if (area >= bestOverlap)
            {
                best = &d;
                bestOverlap = area;
            }
        }

        const auto user = best->userArea;
        // For a user area from 0 to 1920 and a width of 800, x is held between 0 and 1120, so a
        // stored 1500 becomes 1120. The jmax keeps the upper limit from falling below the lower
        // one when the window is larger than the area; it then sits at the left or top edge.
        return { juce::jlimit (user.getX(), juce::jmax (user.getX(), user.getRight() - width), storedX),
                 juce::jlimit (user.getY(), juce::jmax (user.getY(), user.getBottom() - height), storedY) };
    }

    // Stands in when no display is marked as main.
    auto* main = &displays.getReference (0);

    for (auto& d : displays)
    {
        if (d.isMain)
        {
            main = &d;
            break;
        }
    }

    const auto centre = main->userArea.getCentre();
    // A user area of 1920 by 1080 at the origin has its centre at 960, 540, so an 800 by 600
    // window goes to 560, 240.
    return { centre.x - width / 2, centre.y - height / 2 };
}

// Shrinks a size to fit the room while keeping its proportions, and never enlarges it. A size that
// already fits comes back unchanged, and one that does not fit gives an empty rectangle when a
// side or the room is zero or negative.
juce::Rectangle<int> SK_StandaloneFilterWindow::fitSize (int width, int height, int roomWidth, int roomHeight)
{
    if (width <= roomWidth && height <= roomHeight)
        return { width, height };

    if (width <= 0 || height <= 0 || roomWidth <= 0 || roomHeight <= 0)
        return {};

    // The tighter side decides: 1600 by 900 in a room of 1200 by 800 gives scales of 0.75 and
    // about 0.89, so the result is 1200 by 675. Rounding down keeps the result inside the room.
    const auto scale = juce::jmin ((double) roomWidth / width, (double) roomHeight / height);
    return { juce::jmin (roomWidth, (int) std::floor (width * scale)),
             juce::jmin (roomHeight, (int) std::floor (height * scale)) };
}

// Shrinks the editor rather than the window, so that the content and then the window take over the
// new size. An editor that cannot be resized is left alone, even if it is larger than the screen.
void SK_StandaloneFilterWindow::fitToUserArea (juce::Rectangle<int> userArea)
{
    auto* content = getMainContent();
    auto* editor = content != nullptr ? content->getEditor() : nullptr;

    if (editor == nullptr || ! editor->isResizable())
        return;

    // Everything around the editor: the options strip and, once known, the
    // window manager's frame.
    auto around = getContentComponentBorder();

    if (auto* peer = getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            around = frame->addedTo (around);

    const auto room = around.subtractedFrom (userArea);
    const auto size = fitSize (editor->getWidth(), editor->getHeight(), room.getWidth(), room.getHeight());

    // An extremely narrow editor can round down to a side of 0, and that empty size is not
    // applied. The editor's own constrainer still has a say, so the size it ends up with may
    // differ from the one asked for.
    if (! size.isEmpty() && (size.getWidth() != editor->getWidth() || size.getHeight() != editor->getHeight()))
        editor->setBoundsConstrained (editor->getBounds().withSize (size.getWidth(), size.getHeight()));
}

// Reserves the options strip above the content when the system draws the title bar. The fitting
// and the constrainer both use this border, so a change in the strip's height reaches them too.
juce::BorderSize<int> SK_StandaloneFilterWindow::getContentComponentBorder()
{
    auto border = DocumentWindow::getContentComponentBorder();

    if (isUsingNativeTitleBar())
        border.setTop (border.getTop() + optionsBarHeight);

    return border;
}

void SK_StandaloneFilterWindow::resized()
{
    DocumentWindow::resized();

    // Leaves 4 pixels free above and below the button within the strip; with a JUCE title bar the
    // button sits in that bar instead.
    if (isUsingNativeTitleBar())
        optionsButton.setBounds (8, 4, 60, optionsBarHeight - 8);
    else
        optionsButton.setBounds (8, 6, 60, getTitleBarHeight() - 8);
}

void SK_StandaloneFilterWindow::closeButtonPressed()
{
    pluginHolder->savePluginState();
    juce::JUCEApplicationBase::quit();
}

// Opens the menu without blocking. The window may be gone by the time an item is picked, in which
// case safeThis is null; a result of 0 means the menu was dismissed.
void SK_StandaloneFilterWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu m;
    m.addItem (1, TRANS ("Audio/MIDI Settings..."));
    m.addSeparator();
    m.addItem (2, TRANS ("Save current state..."));
    m.addItem (3, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (4, TRANS ("Reset to default state"));

    juce::Component::SafePointer<SK_StandaloneFilterWindow> safeThis (this);

    m.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton),
                     [safeThis] (int result)
                     {
                         if (safeThis != nullptr && result != 0)
                             safeThis->handleMenuResult (result);
                     });
}

void SK_StandaloneFilterWindow::handleMenuResult (int result)
{
    // These numbers are the item ids given in buttonClicked() and must change together with them.
    switch (result)
    {
        case 1:  pluginHolder->showAudioSettingsDialog(); break;
        case 2:  pluginHolder->askUserToSaveState(); break;
        case 3:  pluginHolder->askUserToLoadState(); break;
        case 4:  resetToDefaultState(); break;
        default: break;
    }
}

// Replaces the plug-in with a new one. Playback stops first, and the content is cleared before the
// plug-in is deleted because the editor belongs to the old processor. The stored filterState is
// removed too, so the discarded state does not stay in the settings. Content and playback come
// back only once the new plug-in exists.
void SK_StandaloneFilterWindow::resetToDefaultState()
{
    pluginHolder->stopPlaying();
    clearContentComponent();
    pluginHolder->deletePlugin();

    if (auto* props = pluginHolder->settings.get())
        props->removeValue ("filterState");

    pluginHolder->createPlugin();
    updateContent();
    pluginHolder->startPlaying();
}

void SK_StandaloneFilterWindow::updateContent()
{
    auto* content = new MainContentComponent (*this);
    decoratorConstrainer.setMainContentComponent (content);
    // The window now owns the content and deletes it when it is replaced or cleared; true makes
    // the window follow the content's size.
    setContentOwned (content, true);
}

SK_StandaloneFilterWindow::MainContentComponent* SK_StandaloneFilterWindow::getMainContent() const
{
    // Gives null while there is no content, so callers have to test the result.
    return dynamic_cast<MainContentComponent*> (getContentComponent());
}

//==============================================================================
void SK_StandaloneFilterWindow::DecoratorConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                                   const juce::Rectangle<int>& previous,
                                                                   const juce::Rectangle<int>& limits,
                                                                   bool isStretchingTop, bool isStretchingLeft,
                                                                   bool isStretchingBottom, bool isStretchingRight)
{
    auto* editor = contentComponent != nullptr ? contentComponent->getEditor() : nullptr;
    auto* decorated = editor != nullptr ? editor->getConstrainer() : nullptr;

    // Covers a missing content, a missing editor and an editor without a constrainer of its own.
    if (decorated == nullptr)
    {
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, isStretchingTop, isStretchingLeft,
                                                 isStretchingBottom, isStretchingRight);
        return;
    }

    // The space between the window's outer bounds and the editor. The system frame is added only
    // once the peer knows it; until then just the window's own border counts.
    const auto border = [&]
    {
        if (auto* peer = window.getPeer())
            if (const auto frameSize = peer->getFrameSizeIfPresent())
                return frameSize->addedTo (window.getContentComponentBorder());

        return window.getContentComponentBorder();
    }();

    const auto requestedBounds = bounds;

    // The editor's limits apply to the editor alone, so the border is taken off before the check
    // and put back after it. With 40 pixels of border in height, a 640 pixel window is checked as
    // a 600 pixel editor.
    border.subtractFrom (bounds);
    decorated->checkBounds (bounds, border.subtractedFrom (previous), limits,
                            isStretchingTop, isStretchingLeft, isStretchingBottom, isStretchingRight);
    bounds = border.addedTo (bounds);
    // The editor's constrainer may have moved the rectangle, so the requested position is restored
    // and only the checked size is kept.
    bounds = bounds.withPosition (requestedBounds.getPosition());

    // The edge opposite the dragged one must stay put. If the top is dragged from 100 to 150 with
    // the bottom at 500, and the check raises the height from 350 to 380, the top ends at 120;
    // without this step the bottom would slide to 530.
    if (isStretchingTop && ! isStretchingBottom)
        bounds = bounds.withBottomY (previous.getBottom());

    if (! isStretchingTop && isStretchingBottom)
        bounds = bounds.withY (previous.getY());

    if (isStretchingLeft && ! isStretchingRight)
        bounds = bounds.withRightX (previous.getRight());

    if (! isStretchingLeft && isStretchingRight)
        bounds = bounds.withX (previous.getX());
}

//==============================================================================
SK_StandaloneFilterWindow::MainContentComponent::MainContentComponent (SK_StandaloneFilterWindow& filterWindow)
    : owner (filterWindow)
{
    auto* processor = owner.getAudioProcessor();

    if (processor != nullptr)
    {
        // A processor that reports an editor may still return null here, so the code below tests
        // the pointer.
        if (processor->hasEditor())
            editor.reset (processor->createEditorIfNeeded());
        else
            editor = std::make_unique<juce::GenericAudioProcessorEditor> (*processor);
    }

    // Shares the holder's value instead of copying it, so a change on either side is seen by both.
    inputMutedValue.referTo (owner.pluginHolder->getMuteInputValue());

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        // Adding the listener reports nothing by itself, so the content takes its first size from
        // the editor here.
        handleMovedOrResized();
        addAndMakeVisible (editor.get());
    }

    if (owner.pluginHolder->getProcessorHasPotentialFeedbackLoop())
    {
        inputMutedValue.addListener (this);
        inputMuted = inputMutedValue.getValue();
    }

    // A Value tells its listeners about later changes only, so the starting state is passed on by
    // hand. This may already ask the feedback question while the content is being built.
    inputMutedChanged (inputMuted);
}

SK_StandaloneFilterWindow::MainContentComponent::~MainContentComponent()
{
    if (editor != nullptr)
    {
        // Stops listening first, so that taking the editor down does not call back into this half
        // destroyed component.
        editor->removeComponentListener (this);

        if (auto* processor = owner.getAudioProcessor())
            processor->editorBeingDeleted (editor.get());

        editor = nullptr;
    }
}

void SK_StandaloneFilterWindow::MainContentComponent::inputMutedChanged (bool newInputMutedValue)
{
    inputMuted = newInputMutedValue;

    if (editor == nullptr || ! owner.pluginHolder->getProcessorHasPotentialFeedbackLoop()
        || ! inputMuted || feedbackQuestionShown)
        return;

    // Set before the box opens, so another mute change while it is showing does not open a second
    // one. Answering Cancel clears it again.
    feedbackQuestionShown = true;

    juce::Component::SafePointer<MainContentComponent> safeThis (this);
    auto* holder = owner.pluginHolder.get();

    holder->dialogs.okCancel (TRANS ("Feedback Loop Prevention"),
                              TRANS ("Audio input is muted to avoid feedback loop.") + "\n"
                                  + TRANS ("Do you want to change your Audio Settings?"),
                              [safeThis] (bool ok)
                              {
                                  // The answer can come after the content was replaced, for
                                  // instance by a reset, and owner must not be reached through it
                                  // then.
                                  if (safeThis == nullptr)
                                      return;

                                  if (ok)
                                      safeThis->owner.pluginHolder->showAudioSettingsDialog();
                                  else
                                      safeThis->feedbackQuestionShown = false;
                              });
}

void SK_StandaloneFilterWindow::MainContentComponent::handleMovedOrResized()
{
    // setSize() calls resized() at once. With the flag set, that call only positions the editor,
    // so the two do not keep resizing each other; the setter restores the old value on leaving.
    const juce::ScopedValueSetter<bool> scope (preventResizingEditor, true);

    if (editor != nullptr)
    {
        // Measures the editor after its transform: a 400 by 300 editor drawn at scale 2 gives a
        // content of 800 by 600.
        const auto rect = getLocalArea (editor.get(), editor->getLocalBounds());
        setSize (rect.getWidth(), rect.getHeight());
    }
}

void SK_StandaloneFilterWindow::MainContentComponent::resized()
{
    if (editor == nullptr)
        return;

    const auto r = getLocalBounds();
    // The position is set before the editor's transform applies, so the content's corner is taken
    // back through the inverse. With a transform that shifts by 10 this gives -10, and the editor
    // shows at 0.
    const auto newPos = r.getTopLeft().toFloat().transformedBy (editor->getTransform().inverted());

    // When the window drives the change, the content's area is converted into the editor's own
    // units, so 800 by 600 at scale 2 asks for 400 by 300, subject to the editor's constrainer.
    if (preventResizingEditor)
        editor->setTopLeftPosition (newPos.roundToInt());
    else
        editor->setBoundsConstrained (editor->getLocalArea (this, r.toFloat()).withPosition (newPos).toNearestInt());
}

} // namespace sonderik
