/*
 * Turns linear levels into bar heights on a decibel scale and paints the bars. Drawing is static
 * and takes its colours from the meter component, so it needs no instance of this class.
 */
#include "LevelMeterLookAndFeel.h"

LevelMeterLookAndFeel::LevelMeterLookAndFeel()
{
    setColour (lmTextColour, juce::Colours::lightgrey);
    setColour (lmTicksColour, juce::Colours::orange);
    setColour (lmBackgroundColour, juce::Colour (0xff050a1a));
    setColour (lmBackgroundClipColour, juce::Colours::red);
    setColour (lmMeterBackgroundColour, juce::Colours::darkgrey);
    setColour (lmMeterOutlineColour, juce::Colours::lightgrey);
    setColour (lmMeterGradientLowColour, juce::Colours::green);
    setColour (lmMeterGradientMidColour, juce::Colours::lightgoldenrodyellow);
    setColour (lmMeterGradientMaxColour, juce::Colours::red);
}

float LevelMeterLookAndFeel::levelToProportion (float level) noexcept
{
    // Written as a negated comparison so that NaN also gives an empty bar.
    if (! (level > 0.0f))
        return 0.0f;

    // The scale spans 66 dB: a level of 1.0 is 0 dB and fills 60 / 66, about 0.91 of the bar.
    const float db = juce::Decibels::gainToDecibels (level, minimumDb);
    return juce::jlimit (0.0f, 1.0f, (db - minimumDb) / (maximumDb - minimumDb));
}

void LevelMeterLookAndFeel::drawMeterBars (juce::Graphics& g, const juce::Component& meter, juce::Rectangle<float> area,
                                           const float* rms, const float* peak, const bool* clip, int numChannels)
{
    g.setColour (meter.findColour (lmBackgroundColour));
    g.fillRect (area);

    if (numChannels <= 0)
        return;

    const float gap = 2.0f;
    // Two channels in a width of 100 give (100 - 2) / 2 = 49 pixels each.
    const float barWidth = (area.getWidth() - gap * (float) (numChannels - 1)) / (float) numChannels;

    // The gradient runs over the whole area from top to bottom, not over each filled part, so a
    // quiet channel shows only the low colours. The middle colour sits a quarter of the way down,
    // at about -10.5 dB.
    juce::ColourGradient gradient (meter.findColour (lmMeterGradientMaxColour), 0.0f, area.getY(),
                                   meter.findColour (lmMeterGradientLowColour), 0.0f, area.getBottom(), false);
    gradient.addColour (0.25, meter.findColour (lmMeterGradientMidColour));

    for (int c = 0; c < numChannels; ++c)
    {
        const auto bar = juce::Rectangle<float> (area.getX() + (float) c * (barWidth + gap), area.getY(),
                                                 barWidth, area.getHeight());
        g.setColour (meter.findColour (clip[c] ? lmBackgroundClipColour : lmMeterBackgroundColour));
        g.fillRect (bar);

        const float level = bar.getHeight() * levelToProportion (rms[c]);
        g.setGradientFill (gradient);
        g.fillRect (bar.withTop (bar.getBottom() - level));

        const float peakY = bar.getBottom() - bar.getHeight() * levelToProportion (peak[c]);
        // A peak less than about a pixel above the bottom gets no line.
        if (peakY < bar.getBottom() - 1.0f)
            g.fillRect (bar.getX(), peakY, bar.getWidth(), 2.0f);

        g.setColour (meter.findColour (lmMeterOutlineColour));
        g.drawRect (bar, 1.0f);
    }
}
