/*
 * Samples the manager's input level on a timer and repaints only when the level has visibly
 * changed.
 */
#include "SK_SimpleDeviceManagerInputLevelMeter.h"

namespace sonderik
{

SK_SimpleDeviceManagerInputLevelMeter::SK_SimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& m)
    : manager (m), inputLevelGetter (manager.getInputLevelGetter())
{
    startTimerHz (20);
}

void SK_SimpleDeviceManagerInputLevelMeter::timerCallback()
{
    if (isShowing())
    {
        auto newLevel = (float) inputLevelGetter->getCurrentLevel();

        // Smaller steps leave level at the last accepted value, so a slow drift still adds up
        // until it passes 0.005.
        if (std::abs (level - newLevel) > 0.005f)
        {
            level = newLevel;
            repaint();
        }
    }
    else
    {
        level = 0.0f;
    }
}

// A level of 0.125 draws as 0.5; at 0 the logarithm is minus infinity and exp turns it back into
// 0.
void SK_SimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    // The cube root lifts quiet inputs into view.
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(), (float) std::exp (std::log (level) / 3.0));
}

} // namespace sonderik
