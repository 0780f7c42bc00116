#pragma once

#include "SK_FloorGuard.h"
#include "SK_ModSource.h"
#include "SK_WrapIndex.h"

#include <cmath>
#include <vector>

namespace sonderik
{

// Wavetable LFO with nine fixed shapes and two random shapes. The owner writes
// shape, unipolar, sampleRate, frequency and increment directly (increment =
// tableSize * frequency / sampleRate); nothing is recomputed behind its back.
// The tables are read-only and the same for every oscillator: one copy in the
// process, built by the first oscillator made (on any thread).
class SK_QuadratureOsc : public SK_ModSource
{
public:
    enum Shape
    {
        sine = 0, cosine, triangle, rampUp, rampDown, square, squareSmooth,
        blipDown, blipUp, randomHeld, randomSmooth
    };

    static constexpr int numTables = 9;
    static constexpr int numShapes = 11;

    SK_QuadratureOsc();
    ~SK_QuadratureOsc() override = default;

    void tickScaled (float rateFactor) override;   // cubic read, phase += rateFactor * increment
    void tick() override;                          // linear read
    float getValue() override;

    // Random values (the reverbs' modulators) take the inline path.
    inline void nextValue (int shapeIndex)
    {
        if (shapeIndex == randomHeld)
        {
            value = heldRandom;
        }
        else if (shapeIndex == randomSmooth)
        {
            smoothedRandom = heldRandomFloat * smoothComplement + smoothedRandom * smoothCoefficient;
            value = smoothedRandom;
        }
        else
        {
            readShape (shapeIndex, false);
        }

        advance (increment);
    }

    // nextValue (randomSmooth) over count steps, each step's value into
    // out[i]: the same operations and bits, the smoothing and the phase held
    // in locals between wraps.
    inline void nextSmoothRandoms (float* out, int count) noexcept
    {
        float s = smoothedRandom, p = phase;
        const float step = increment, size = (float) tableSize;

        for (int i = 0; i < count; ++i)
        {
            s = heldRandomFloat * smoothComplement + s * smoothCoefficient;
            out[i] = s;
            p = advanceHeld (p, step, size);
        }

        smoothedRandom = s;
        phase = p;

        if (count > 0)
            value = s;
    }

    // nextValue (randomHeld) over count steps: held[i] the step's value,
    // second[i] secondRandom after it; the same operations and bits.
    inline void nextHeldRandoms (float* held, float* second, int count) noexcept
    {
        float p = phase;
        const float step = increment, size = (float) tableSize;

        for (int i = 0; i < count; ++i)
        {
            value = heldRandom;
            held[i] = (float) heldRandom;
            p = advanceHeld (p, step, size);

            second[i] = (float) secondRandom;
        }

        phase = p;
    }

    // Sine, cosine and square of the current phase into the three outputs,
    // then one step of the phase.
    void tickThree() noexcept;

    // tickThree's sine output alone (cosine and square are left as they were).
    inline void tickSine() noexcept
    {
        sineOut = skFloorGuard (interpolateLinear (tables, tableSize, phase));   // the sine row
        advance (increment);
    }

    // nextValue for a table shape whose table the caller already holds.
    inline void nextTableValue (const double* table) noexcept
    {
        value = interpolateLinear (table, tableSize, phase);
        advance (increment);
    }

    void nextValueScaled (int shapeIndex, float rateFactor);

    static inline float interpolateLinear (const double* table, int size, float position) noexcept
    {
        const int whole = (int) position;
        const int i = skWrapIndex (whole, size);
        const int j = skWrapIndex (whole + 1, size);
        const double t = (double) position - whole;
        return (float) ((1.0 - t) * table[i] + t * table[j]);
    }
    static float interpolateCubic (const double* table, int size, float position) noexcept;

    const double* getTable (int index) const noexcept;

    // Sets sampleRate and, for it, the smoothing of the random shapes.
    void setSampleRate (double fs) noexcept
    {
        sampleRate = fs;
        smoothCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi / fs);
        smoothComplement = 1.0f - smoothCoefficient;
    }

    // Random shapes seed themselves at construction; tests and reproducible
    // renders fix the sequence here.
    void setRandomSeed (juce::int64 seed) noexcept { random.setSeed (seed); }

    static constexpr int tableSize = 4096;
    int shape = 0;
    bool unipolar = false;

private:
    const double* tables;   // numTables rows of tableSize values, shared

public:
    juce::Random random;
    double sampleRate = 44100.0;
    float increment = 0.0f;
    float phase = 0.0f;
    float frequency = 0.0f;
    double value = 0.0;
    double heldRandom = 0.0;
    double secondRandom = 0.0;
    float smoothCoefficient = 0.0f;
    float smoothComplement = 1.0f;
    float smoothedRandom = 0.0f;
    float heldRandomFloat = 0.0f;
    double sineOut = 0.0;
    double cosineOut = 0.0;
    double squareOut = 0.0;
    const juce::StringArray& shapeNames;

private:
    void readShape (int shapeIndex, bool cubic) noexcept;
    inline void advance (float step) noexcept
    {
        phase += step;

        if (phase >= (float) tableSize)
            wrapForward();
        else if (phase < 0.0f)
            phase += (float) tableSize;   // a negative rate factor runs the table backwards
    }

    // advance on a phase held in a local by a run
    inline float advanceHeld (float p, float step, float size) noexcept
    {
        p += step;

        if (p >= size)
        {
            phase = p;
            wrapForward();
            return phase;
        }

        return p < 0.0f ? p + size : p;
    }

    void wrapForward() noexcept;
    static const double* sharedTables();
    static const juce::StringArray& sharedShapeNames();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SK_QuadratureOsc)
};

} // namespace sonderik
