/*
 * Polls a level source from the message thread and paints its channels as bars. The timer only
 * asks for a repaint; the levels are read in paint and handed to LevelMeterLookAndFeel.
 */
#include "LevelMeter.h"

#include <array>

LevelMeter::LevelMeter (int meterFlags)
    : flags (meterFlags)
{
    // Clicks pass through to whatever lies behind the meter.
    setInterceptsMouseClicks (false, false);
    startTimerHz (30);
}

LevelMeter::~LevelMeter()
{
    stopTimer();
}

void LevelMeter::setMeterSource (LevelMeterSource* newSource)
{
    source = newSource;
    repaint();
}

void LevelMeter::timerCallback()
{
    // A hidden meter or one without a source costs no repaints.
    if (source != nullptr && isShowing())
        repaint();
}

void LevelMeter::paint (juce::Graphics& g)
{
    constexpr int maxChannels = 8;
    std::array<float, maxChannels> rms {}, peak {};
    std::array<bool, maxChannels> clip {};

    // Until the processor has measured anything, two silent channels.
    int channels = 2;

    if (source != nullptr && source->getNumChannels() > 0)
    {
        // Channels beyond the eighth are not shown, which keeps the fixed arrays from being
        // overrun.
        channels = juce::jmin (maxChannels, source->getNumChannels());

        for (int c = 0; c < channels; ++c)
        {
            rms[(size_t) c] = source->getRMSLevel (c);
            peak[(size_t) c] = source->getMaxLevel (c);
            clip[(size_t) c] = source->getClipFlag (c);
        }
    }

    LevelMeterLookAndFeel::drawMeterBars (g, *this, getLocalBounds().toFloat(), rms.data(), peak.data(),
                                          clip.data(), channels);
}
