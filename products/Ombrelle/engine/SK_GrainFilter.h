#pragma once

#include "SK_ExactAtan.h"
#include "SK_SaturatingOnePole.h"
#include "SK_SvfFilter.h"

#include <cmath>

// Input filter of one grain channel: a saturating one-pole (types 0 LPF6 and
// 1 HPF6) or a state-variable stage (2 LPF12, 3 HPF12, 4 BPF12, 5 Notch,
// 6 Allpass), then an arctangent saturator whose ceiling falls from +-1.75
// at saturation 0 to +-0.25 at saturation 1.
class SK_GrainFilter
{
public:
    enum Type { lpf6 = 0, hpf6, lpf12, hpf12, bpf12, notch, allpass, numTypes };

    static constexpr float lowestModulatedHz = 20.0f;
    static constexpr float highestHz = 19000.0f;
    static constexpr float modulationRangeHz = 18980.0f;
    static constexpr float pi = 3.14159265358979f;

    SK_GrainFilter();

    // Clears the stages; the filter keeps its type, cutoff and Q.
    void setSampleRate (double fs) noexcept;

    // Clears the stages' states; the design stays as it is.
    void clear() noexcept { onePole.state = 0.0f; svf.reset(); }

    void setType (int t) noexcept;
    void setFrequency (float hz) noexcept;
    void setQ (double q) noexcept;

    // m in -1..1 moves the cutoff by 18980 Hz per unit from the base, held
    // to 20..19000 Hz (and to the stages' own ceilings at low rates).
    void setCutoffModulation (float m) noexcept;

    float process (float x, float saturation) noexcept
    {
        const float k = (1.0f - saturation) * 3.0f + 0.5f;
        const float y = processStage (x);
        return (k / pi) * sk_exact::atanf (pi * y / k);
    }

    // process() in two halves for block loops: the filter stage alone, and
    // the saturator over a block of its outputs (in place, the same bits).
    float processStage (float x) noexcept
    {
        if (type == lpf6)       return onePole.processLowpass (x);
        if (type == hpf6)       return onePole.processHighpass (x);
        return svf.processSample (x);
    }

    static void saturateBlock (float* y, int n, float saturation) noexcept;

    bool usesOnePole() const noexcept { return type == lpf6 || type == hpf6; }

    // The cutoff the stage in use runs at, in Hz.
    double getEffectiveCutoff() const noexcept;

    int getType() const noexcept { return type; }
    float getBaseFrequency() const noexcept { return baseFrequency; }

    SK_SaturatingOnePole onePole;
    SK_SvfFilter svf;

private:
    void applyCutoff (float hz) noexcept;
    void applySvfType() noexcept;

    double rate = 44100.0;
    int type = lpf6;
    float baseFrequency = highestHz;
    float appliedCutoff = -1.0f;   // last cutoff designed; -1 forces a new design
};
