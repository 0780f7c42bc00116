/*
 * Fills nine single-cycle tables once for the whole process, then plays them back as a modulation
 * source. Each step reads the selected shape at the current phase, counted in table entries, into
 * value, and only then advances the phase. Passing the table's end draws the random numbers that
 * the two random shapes hold or smooth. getValue converts the stored value without stepping, so a
 * tick has to come first.
 */
#include "SK_QuadratureOsc.h"
#include "SK_FloorGuard.h"
#include "SK_WrapIndex.h"

#include <cmath>

namespace sonderik
{

SK_QuadratureOsc::SK_QuadratureOsc()
    : tables (sharedTables()), shapeNames (sharedShapeNames())
{
    random.setSeedRandomly();
}

const juce::StringArray& SK_QuadratureOsc::sharedShapeNames()
{
    // Token order must match the Shape enum, since a shape's number is also its place in this
    // list.
    static const auto names = juce::StringArray::fromTokens ("Sin|Cos|Tri|Ramp Up|Ramp Down|Square|Square Smooth|Blip Down|Blip Up|Rand|Rand Smooth",
                                                             "|", {});
    return names;
}

const double* SK_QuadratureOsc::sharedTables()
{
    // Built once, by whichever thread comes first; the others wait for it.
    static const std::vector<double> built = []
    {
        constexpr int n = tableSize;
        const double half = n / 2;
        const double quarter = n / 4;
        std::vector<double> t ((size_t) (numTables * n), 0.0);

        auto row = [&t] (int index) { return t.data() + (size_t) index * (size_t) n; };

        auto* sinT = row (sine);
        auto* cosT = row (cosine);
        auto* triT = row (triangle);
        auto* upT = row (rampUp);
        auto* downT = row (rampDown);
        auto* sqT = row (square);
        auto* sqSmoothT = row (squareSmooth);
        auto* blipDownT = row (blipDown);
        auto* blipUpT = row (blipUp);

        float smooth = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            const double w = juce::MathConstants<double>::twoPi * i / n;
            sinT[i] = std::sin (w);
            cosT[i] = std::cos (w);

            // Rises 0 to 1 over entries 0 to 1024, falls to -1 at 3072, then climbs back towards
            // 0.
            if (i < n / 4)          triT[i] = i / quarter;
            else if (i < 3 * n / 4) triT[i] = 1.0 - 2.0 * (i - quarter) / half;
            else                    triT[i] = (i - 3.0 * quarter) / quarter - 1.0;

            // The ramp starts mid-rise and jumps at the halfway point: entry 2047 is 2047/2048,
            // entry 2048 is -2047/2048. The half - 1 offset makes entry 4095 exactly 0.
            upT[i] = i < n / 2 ? i / half : (i - (half - 1.0)) / half - 1.0;
            downT[i] = -upT[i];

            sqT[i] = i < n / 2 ? 1.0 : -1.0;
            smooth = smooth + ((float) sqT[i] - smooth) * 0.005f;
            sqSmoothT[i] = smooth;

            const double x = juce::MathConstants<double>::pi * i / n;
            // Entry 0 is set apart because sin (x) / x would be 0/0 there.
            blipDownT[i] = i == 0 ? 0.0 : 2.0 * std::sin (x) / x - 1.0;
        }

        // Mirrors the finished blipDown row, so it cannot be merged into the loop above.
        for (int i = 0; i < n; ++i)
            blipUpT[i] = blipDownT[n - 1 - i];

        return t;
    }();

    return built.data();
}

const double* SK_QuadratureOsc::getTable (int index) const noexcept
{
    jassert (index >= 0 && index < numTables);
    return tables + (size_t) index * (size_t) tableSize;
}

float SK_QuadratureOsc::interpolateCubic (const double* table, int size, float position) noexcept
{
    const int whole = (int) position;
    const float t = position - (float) whole;
    const float ym1 = (float) table[skWrapIndex (whole - 1, size)];
    const float y0  = (float) table[skWrapIndex (whole, size)];
    const float y1  = (float) table[skWrapIndex (whole + 1, size)];
    const float y2  = (float) table[skWrapIndex (whole + 2, size)];

    // Cubic through y0 at t = 0 and y1 at t = 1, with central-difference slopes. For points 0, 0,
    // 1, 1 and t = 0.5 it gives 0.5.
    const float c1 = (y1 - ym1) * 0.5f;
    const float c3 = (y2 - ym1) * 0.5f + 1.5f * (y0 - y1);
    const float c2 = ym1 - y0 + c1 - c3;
    return ((c3 * t + c2) * t + c1) * t + y0;
}

void SK_QuadratureOsc::readShape (int shapeIndex, bool cubic) noexcept
{
    if (shapeIndex >= 0 && shapeIndex < numTables)
    {
        const auto* table = getTable (shapeIndex);
        value = cubic ? interpolateCubic (table, tableSize, phase)
                      : interpolateLinear (table, tableSize, phase);
    }
    else if (shapeIndex == randomHeld)
    {
        value = heldRandom;
    }
    else if (shapeIndex == randomSmooth)
    {
        // Smooths once per call, whatever the rate factor.
        smoothedRandom = heldRandomFloat * smoothComplement + smoothedRandom * smoothCoefficient;
        value = smoothedRandom;
    }
}

void SK_QuadratureOsc::wrapForward() noexcept
{
    // Keeps the overshoot (4097.5 becomes 1.5) but removes one table length only, so a step must
    // stay below tableSize. Backward wraps do not come here and draw nothing.
    phase -= (float) tableSize;
    // Range -1 up to but excluding 1. The order of the two draws fixes the sequence a seed gives.
    heldRandom = 2.0 * random.nextFloat() - 1.0;
    secondRandom = random.nextFloat();
    heldRandomFloat = (float) heldRandom;
}

void SK_QuadratureOsc::nextValueScaled (int shapeIndex, float rateFactor)
{
    readShape (shapeIndex, true);
    advance (rateFactor * increment);
}

void SK_QuadratureOsc::tickThree() noexcept
{
    // All three reads share one phase; value is untouched.
    sineOut = skFloorGuard (interpolateLinear (getTable (sine), tableSize, phase));
    cosineOut = skFloorGuard (interpolateLinear (getTable (cosine), tableSize, phase));
    squareOut = skFloorGuard (interpolateLinear (getTable (square), tableSize, phase));
    advance (increment);
}

void SK_QuadratureOsc::tick()                      { nextValue (shape); }
void SK_QuadratureOsc::tickScaled (float rateFactor) { nextValueScaled (shape, rateFactor); }

float SK_QuadratureOsc::getValue()
{
    const auto v = (float) value;
    // Maps -1..1 to 0..1, so -0.5 gives 0.25.
    return unipolar ? (v + 1.0f) * 0.5f : v;
}

} // namespace sonderik
