#pragma once

#include "SK_DiodeClipper.h"
#include "SK_DiodeModel.h"
#include "SK_OnePoleFilter.h"

#include <cmath>
#include <cstddef>
#include <vector>

// Two-sided diode clipper whose halves may use different diodes: each half is
// an SK_DiodeClipper table, merged into one curve over the rails (the
// negative half for inputs with the sign bit set). Per sample: clamp, linear
// interpolation and a 5 Hz DC-blocking high-pass.
class SK_AsymmetricClipper
{
public:
    SK_AsymmetricClipper() = default;
    ~SK_AsymmetricClipper() = default;

    // Rate, the halves' pre-filter, the default clipper diode in both halves
    // and the 5 Hz high-pass. Allocates.
    void prepare (double fs);

    // Loads the circuit's diodes (nonNegative serves x >= +0, negative serves
    // x with the sign bit set), clears the halves, rebuilds their tables at
    // rails -5/+5 and the merged curve. Allocates.
    void setDiodes (const SK_DiodeModel& nonNegative, const SK_DiodeModel& negative);

    void buildCurve();

    inline float processSample (float x) noexcept
    {
        const size_t size = curve.size();
        const float lo = (float) lowerRail;
        const float hi = (float) upperRail;
        const float xc = x < lo ? lo : (x < hi ? x : hi);   // NaN reads as hi

        const float p = curveScale * (xc - lo);
        const size_t i = (size_t) (int) p;
        const float frac = p - (float) (int) p;
        const float y0 = i < size ? curve[i] : 0.0f;
        const float y1 = i + 1 < size ? curve[i + 1] : 0.0f;
        const float y = (1.0f - frac) * y0 + frac * y1;

        return y - dcFilter.processLowpass (y);
    }

    double sampleRate = 44100.0;
    SK_OnePoleFilter dcFilter;
    SK_DiodeClipper clipper[2];
    double lowerRail = -5.0;
    double upperRail = 5.0;
    std::vector<float> curve;

    // The curve and two zeros after it: a lookup may read point i + 1 of
    // any i on the curve without a bounds check (block forms read pairs).
    std::vector<float> paddedCurve;

    // Curve points per volt (0 until a curve is built).
    float getCurveScale() const noexcept   { return curveScale; }

private:
    float curveScale = 0.0f;
};
