/*
 * Builds the soft-curve table at construction and the clipper table on each rate change; fifthRoot
 * serves the harder-knee curve.
 */
#include "SK_OpAmpStage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

SK_OpAmpStage::SK_OpAmpStage (SoftCurve curve)
    : softCurve (curve)
{
    for (int i = 0; i < erfTableSize; ++i)
    {
        erfTable[(size_t) i] = curve == SoftCurve::tanh
                                 ? std::tanh (-2.0f + 4.0f * (float) i / (float) (erfTableSize - 1))
                                 : (float) std::erf (-2.0 + i * 4.0 / (erfTableSize - 1));
    }
}

void SK_OpAmpStage::setSampleRate (double fs)
{
    // Stores the rate only: the owner still has to call outputFilter.setCutoff, as the default g
    // of 0 outputs silence.
    outputFilter.sampleRate = fs;

    constexpr double singlePrecisionPi = 3.1415927410125732;
    const double fc = fs < 44100.0 ? (double) ((float) fs * 0.43f) : 19000.0;
    const double g = std::tan (singlePrecisionPi * fc / fs);

    clipper.alpha = g / (g + 1.0);
    clipper.setDiode (8e-16, (double) 1.1f, 0.026, 1.0);
    clipper.state = 0.0;
    clipper.buildTable();
}

float SK_OpAmpStage::fifthRoot (float y) noexcept
{
    if (! (y > 0.0f))
        return 0.0f;

    uint32_t bits;
    std::memcpy (&bits, &y, sizeof bits);
    constexpr uint32_t one = 0x3f800000u;
    // Float bits grow roughly as log2, so dividing the distance from 1.0 by 5 estimates the root:
    // 32 gives exactly 2.
    bits = (uint32_t) ((int32_t) one + ((int32_t) bits - (int32_t) one) / 5);

    float r;
    std::memcpy (&r, &bits, sizeof r);

    double x = r;
    const double target = y;
    for (int i = 0; i < 4; ++i)
    {
        const double x2 = x * x;
        // Newton's step for x^5 = target; the positive start keeps the divisor above zero.
        x = 0.8 * x + 0.2 * target / (x2 * x2);
    }

    return (float) x;
}
