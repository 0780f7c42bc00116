#pragma once

#include "LevelMeterLookAndFeel.h"
#include "LevelMeterSource.h"

// A vertical level meter on a LevelMeterSource, redrawn 30 times a second.
// Only the minimal style (bars without scale or clip lights) is drawn.
class LevelMeter : public juce::Component,
                   private juce::Timer
{
public:
    enum MeterFlags
    {
        Default = 0x0000,
        Minimal = 0x0020     // bars only
    };

    explicit LevelMeter (int flags = Minimal);
    ~LevelMeter() override;

    // The source must outlive the meter, or be replaced by nullptr first.
    void setMeterSource (LevelMeterSource* source);
    LevelMeterSource* getMeterSource() const noexcept   { return source; }
    int getMeterFlags() const noexcept                   { return flags; }

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    LevelMeterSource* source = nullptr;
    int flags;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
