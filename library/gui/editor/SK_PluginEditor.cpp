/*
 * Shows one window laid out at the design size and scales it as a whole with a transform, so the
 * window's own coordinates stay the same at any editor size. The constructor makes the window and
 * the corner before it sets the bounds, because resized() places both. Each resize also writes the
 * size to the processor, where the next editor finds it unless the settings hold a saved one.
 */
#include "SK_PluginEditor.h"

namespace
{
    using SK_ProductWindow::designWidth;
    using SK_ProductWindow::designHeight;

    constexpr auto minimumSize = SK_ProductWindow::editorSizes[0];
    constexpr auto defaultSize = SK_ProductWindow::editorSizes[1];
    constexpr auto maximumSize = SK_ProductWindow::editorSizes[2];

    // Worked out in single precision, as hosts have always been given it.
    const double fixedAspect = (double) ((float) defaultSize.width / (float) defaultSize.height);
}

SK_PluginEditor::SK_PluginEditor (SK_WindowProcessor& p)
    : juce::AudioProcessorEditor (p),
      productProcessor (p)
{
    window = std::make_unique<SK_EditorWindow> (productProcessor);
    addAndMakeVisible (*window);
    window->setBounds (0, 0, designWidth, designHeight);

    corner = std::make_unique<sonderik::SK_ResizableCornerComponent> (this, &sizeConstrainer);
    addAndMakeVisible (*corner);
    corner->defaultWidth = defaultSize.width;
    corner->defaultHeight = defaultSize.height;
    // Alpha 0 hides the corner but, unlike setVisible (false), still lets it take the mouse.
    corner->setAlpha (0.0f);

    const auto& settings = productProcessor.getSettings();
    int width = settings.guiSizeSaved ? settings.savedWidth : SK_ProductWindow::editorWidth (productProcessor);
    int height = settings.guiSizeSaved ? settings.savedHeight : SK_ProductWindow::editorHeight (productProcessor);

    // A size from a damaged file or state must still give a usable window.
    width = juce::jlimit (minimumSize.width, maximumSize.width, width);
    height = juce::jlimit (minimumSize.height, maximumSize.height, height);
    // Calls resized(), which writes the limited size back to the processor.
    setBounds (getX(), getY(), width, height);

    sizeConstrainer.setSizeLimits (minimumSize.width, minimumSize.height, maximumSize.width, maximumSize.height);
    sizeConstrainer.setFixedAspectRatio (fixedAspect);
    setConstrainer (&sizeConstrainer);

    startTimer (refreshIntervalMs);
}

SK_PluginEditor::~SK_PluginEditor()
{
    auto& settings = productProcessor.getSettings();

    if (settings.guiSizeSaved)
    {
        settings.savedWidth = getWidth();
        settings.savedHeight = getHeight();

        if (! settings.saveSettings())
            SK_PluginProcessor::reportSettingsProblems (settings);
    }

    setLookAndFeel (nullptr);

    // The corner was given a pointer to sizeConstrainer, which is declared after it and would
    // otherwise be destroyed first.
    corner.reset();
    window.reset();
    stopTimer();
}

void SK_PluginEditor::paint (juce::Graphics&)
{
}

void SK_PluginEditor::resized()
{
    // Width alone sets the scale, as the fixed aspect ratio ties the height to it. Half the design
    // width gives 0.5.
    const float scale = (float) getWidth() / (float) designWidth;

    if (window != nullptr)
        window->setTransform (juce::AffineTransform::scale (scale));

    if (corner != nullptr)
        corner->setBounds (getWidth() - cornerSize, getHeight() - cornerSize, cornerSize, cornerSize);

    SK_ProductWindow::editorWidth (productProcessor) = getWidth();
    SK_ProductWindow::editorHeight (productProcessor) = getHeight();
}

void SK_PluginEditor::timerCallback()
{
    if (window != nullptr)
        window->refreshFromProcessor();
}
