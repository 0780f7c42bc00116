#pragma once

#include "SK_OnePoleFilter.h"
#include "SK_DiodeClipper.h"

#include <array>
#include <cstddef>
#include <cmath>
#include <string>

// A named amplifier stage: gain, supply rails, one of seven transfer curves
// and an output one-pole low-pass.
//   clipType 0 (and above 6): linear      4: atan
//            1: soft curve                5: atan(|v|^5)^(1/5), a harder knee
//            2: hard clip at the rails    6: diode clipper table
//            3: soft curve from a 2048-point table
// The soft curve is erf by default; a product whose op-amps saturate like
// tanh chooses SoftCurve::tanh at construction (types 1 and 3 follow it).
class SK_OpAmpStage
{
public:
    static constexpr int erfTableSize = 2048;

    enum class SoftCurve { erf, tanh };

    explicit SK_OpAmpStage (SoftCurve curve = SoftCurve::erf);
    ~SK_OpAmpStage() = default;

    // Sets the output filter's rate, the clipper's pre-filter, loads the
    // op-amp diode set and rebuilds the clipper table. Allocates.
    void setSampleRate (double fs);

    inline float processSample (float x, int clipType) noexcept
    {
        const double u = x;
        float y;

        switch (clipType)
        {
            case 1:
                y = softCurve == SoftCurve::tanh ? (float) (positiveRail * std::tanh (gain / positiveRail * u))
                                                 : (float) (positiveRail * std::erf (gain / positiveRail * u));
                break;

            case 2:
            {
                const float d = (float) (u * gain);
                y = (float) negativeRail > d ? (float) negativeRail : std::fmin ((float) positiveRail, d);
                break;
            }

            case 3:
            {
                float v = (float) (gain / positiveRail * u);
                v = v > -2.0f ? (v < 2.0f ? v : 2.0f) : -2.0f;   // NaN reads as -2
                const float w = (float) (erfTableSize - 1) * 0.25f * (v + 2.0f);
                const int i = (int) w;
                const float f = w - (float) i;
                const float next = i + 1 < erfTableSize ? erfTable[(size_t) i + 1] : 0.0f;
                y = ((1.0f - f) * erfTable[(size_t) i] + f * next) * (float) positiveRail;
                break;
            }

            case 4:
            {
                const float v = (float) (gain / positiveRail * u);
                y = std::atan (std::abs (v)) * signOf (v) * (float) positiveRail;
                break;
            }

            case 5:
            {
                const float v = (float) (gain / positiveRail * u);
                const float a = std::abs (v);
                y = fifthRoot (std::atan (a * a * a * a * a)) * signOf (v) * (float) positiveRail;
                break;
            }

            case 6:
                y = clipper.lookup ((float) (gain / positiveRail * u)) * (float) positiveRail;
                break;

            default:
                y = (float) (u * gain);
                break;
        }

        return outputFilter.processLowpass (y);
    }

    // Fifth root of a non-negative value without pow: a bit-level estimate
    // refined by Newton steps.
    static float fifthRoot (float y) noexcept;

    std::string name;
    double supply = 1.0;
    double gain = 1.0;
    double positiveRail = 0.85;
    double negativeRail = -0.83;
    SK_OnePoleFilter outputFilter;
    SK_DiodeClipper clipper;
    // The soft curve sampled on [-2, 2] (erf or tanh, as chosen).
    std::array<float, erfTableSize> erfTable {};
    SoftCurve softCurve = SoftCurve::erf;

private:
    static inline float signOf (float v) noexcept { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
};
