/*
 * Feeds each high-passed channel into its own six parallel comb loops, sums them with fixed signs,
 * sends the sum through an all-pass and mixes it with the dry input. A left and a right comb share
 * each oscillator, which wobbles their lengths. With SSE2 the work is done in processLanes, which
 * copies the comb state into arrays and stores it back at the end of the call; otherwise a plain
 * loop runs the combs one by one. Loop gains depend on rate, line length and size factor, so the
 * settings belong in the order setSampleRate, setSize, setDecayTime.
 */
#include "SK_RoomReverb.h"
#include "SK_FloorGuard.h"
#include "SK_AllpassBlock.h"
#include "SK_FastSaturatingOnePoleLanes.h"

#include <algorithm>
#include <cfloat>
#include <limits>

#include <cmath>

SK_RoomReverb::SK_RoomReverb()
{
    setSampleRate (44100.0);
}

// Puts the combs back to unscaled lengths and almost no feedback, the oscillators to 0.5 Hz and
// the low cut to 20 Hz, whatever was set before. Size, decay, modulation and low cut therefore
// have to be applied again afterwards; damping and modulation depth keep their values.
void SK_RoomReverb::setSampleRate (double fs)
{
    sampleRate = fs;

    for (int j = 0; j < numPairs; ++j)
    {
        auto& left = combs[(size_t) j];
        auto& right = combs[(size_t) (j + numPairs)];

        left.setSampleRate (fs);
        right.setSampleRate (fs);
        // Must follow the combs' setSampleRate, which supplies the rate for turning ms into
        // samples, and precede setDecayTime, which reads the resulting sample count. The length
        // smoothers were just set to 0, so the lines glide up to these lengths.
        left.setBaseDelayMs (baseDelayMs[(size_t) j]);
        right.setBaseDelayMs (baseDelayMs[(size_t) j] + rightExtraMs());

        // the decay formula at 0.1 ms, no size factor: practically no feedback
        left.setDecayTime (0.1f, 1.0f);
        right.setDecayTime (0.1f, 1.0f);

        auto& lfo = lfos[(size_t) j];
        lfo.setSampleRate (fs);
        lfo.frequency = 0.5f;
        lfo.increment = (float) (lfo.tableSize * 0.5 / fs);
    }

    for (auto* ap : { &outAllpassL, &outAllpassR })
    {
        // Room for 10 ms, while process reads at 6 ms.
        ap->setLength ((int) (fs * 10.0 * 0.001));
        ap->setSmoothingTime (1.0f, fs);
        ap->smoothedDelay = 0.0f;
        ap->targetDelay = 0.1f;
    }

    for (auto* f : { &inCutL, &inCutR })
    {
        f->sampleRate = fs;
        f->setCutoff (20.0f);
    }

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

// Maps 0..1 to a factor of 0.7..1. The right channel's extra length is scaled too, so the ratio
// between the two sides stays the same. Only the smoothers' targets move, so lengths glide instead
// of jumping.
void SK_RoomReverb::setSize (float x)
{
    sizeFactor = 0.3f * x + 0.7f;

    for (int j = 0; j < numPairs; ++j)
    {
        combs[(size_t) j].setBaseDelayMs (baseDelayMs[(size_t) j] * sizeFactor);
        combs[(size_t) (j + numPairs)].setBaseDelayMs ((baseDelayMs[(size_t) j] + rightExtraMs()) * sizeFactor);
    }
}

// The size factor shortens the decay as well as the lines, so it cancels out of the loop gain
// except for rounding to whole samples. A 50 ms line with a 1000 ms decay has gain 10^-0.15, about
// 0.71; at factor 0.7 it is 35 ms against 700 ms, again 0.71.
void SK_RoomReverb::setDecayTime (float ms)
{
    decayTime = ms;

    for (auto& c : combs)
        c.setDecayTime (ms, sizeFactor);
}

void SK_RoomReverb::setDamping (float x)
{
    // The control runs backwards: 1 lands on the low end of the range. The result is the weight of
    // the old state in each comb's low-pass, so a higher x leaves a brighter tail.
    damping = dampingRange.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, 1.0f - x));
}

// One control sets both depth and speed: 0 gives no wobble at 0.5 Hz, 1 gives full depth at 2 Hz.
// The depth reaches the combs in the next process call.
void SK_RoomReverb::setModulation (float x)
{
    modDepth = x;

    for (auto& lfo : lfos)
    {
        lfo.frequency = 1.5f * x + 0.5f;
        lfo.increment = (float) (lfo.tableSize * (double) lfo.frequency / lfo.sampleRate);
    }
}

void SK_RoomReverb::setLowCut (float hz)
{
    inCutL.setCutoff (hz);
    inCutR.setCutoff (hz);
}

void SK_RoomReverb::setFreeze (bool on) noexcept
{
    // Only the target changes here; process ticks the ramp once per sample, which fades the input
    // and the damping.
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

// Consecutive seeds keep the oscillators from all starting with the same one.
void SK_RoomReverb::setRandomSeed (juce::int64 seed)
{
    for (size_t j = 0; j < lfos.size(); ++j)
        lfos[j].setRandomSeed (seed + (juce::int64) j);
}

// Clears audio only. Lengths, loop gains, smoothers, oscillators and the freeze ramp carry on, so
// the sound resumes with the same settings.
void SK_RoomReverb::reset() noexcept
{
    for (auto& c : combs)
        c.clear();

    outAllpassL.clear();
    outAllpassR.clear();

    // the input high-passes would otherwise feed their remembered low end in
    inCutL.state = 0.0f;
    inCutR.state = 0.0f;
}

void SK_RoomReverb::process (float* left, float* right, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

   #if defined(__SSE2__)
    processLanes (left, right, wet, count);
   #else
    const double fs = sampleRate;
    // Cut to whole samples, 264 at 44.1 kHz (6 ms is 264.6), matching the integer delay used by
    // processLanes.
    const float allpassDelay = (float) (int) (fs * 6.0 * 0.001);

    for (int i = 0; i < count; ++i)
    {
        // a NaN or Inf sample would poison every loop for good
        const float dryL = skFiniteOrZero (left[i]);
        const float dryR = skFiniteOrZero (right[i]);

        const float fz = freeze.tick();
        // True from the first nonzero ramp value until the ramp is back at exactly 0. The loop
        // gain thus switches to 1 at once, while input and damping fade with open; at full freeze
        // both are 0, so the loops repeat without loss or filtering.
        const bool frozen = fz != 0.0f;
        const float open = 1.0f - fz;

        const float inL = inCutL.processHighpass (dryL) * open * inputGain;
        const float inR = inCutR.processHighpass (dryR) * open * inputGain;
        const float d = open * damping;

        float sumL = 0.0f, sumR = 0.0f;

        for (int j = 0; j < numPairs; ++j)
        {
            auto& lfo = lfos[(size_t) j];
            lfo.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
            const double v = lfo.value;

            auto& cl = combs[(size_t) j];
            auto& cr = combs[(size_t) (j + numPairs)];
            // For v = 1 at 44.1 kHz this is 22 samples on the left and 19 on the right, cut
            // towards zero, so the two sides move by different amounts. The comb smooths the step
            // and scales it by depth.
            cl.setModulationOffset ((int) (v * 0.5 * fs * 0.001));
            cr.setModulationOffset ((int) (v * 0.45 * fs * 0.001));
            cl.depth = modDepth;
            cr.depth = modDepth;

            sumL += 0.7f * cl.process (inL, d, frozen);
            const float r = cr.process (inR, d, frozen);
            // Odd right combs are subtracted while all left ones add, so the channels differ even
            // for equal input.
            sumR += (j & 1) == 0 ? 0.7f * r : -0.7f * r;
        }

        const float yL = outAllpassL.processAllpassAt (sumL, allpassDelay, 0.7f);
        const float yR = outAllpassR.processAllpassAt (sumR, allpassDelay, 0.7f);

        left[i] = yL * wet + (1.0f - wet) * dryL;
        right[i] = yR * wet + (1.0f - wet) * dryR;
    }
   #endif
}

#if defined(__SSE2__)
namespace
{
// skFloorGuard as a float compare: (double) v <= skRunawayBound exactly when
// v <= this float.
inline __m128 floorGuard4 (__m128 v) noexcept
{
    // Lanes at or below the bound become 0. NaN fails the compare and passes through, so the delay
    // arithmetic below masks it separately.
    return _mm_andnot_ps (_mm_cmple_ps (v, _mm_set1_ps (skRunawayBoundFloat)), v);
}

inline __m128 flushTinyOrInvalid4 (__m128 v) noexcept
{
    return SK_SaturatingOnePoleLanes::flushTinyOrInvalid (v);
}

// Picks a where the mask bits are set and b elsewhere; each mask lane must be all ones or all
// zeros.
inline __m128 select4 (__m128 mask, __m128 a, __m128 b) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
}
}

// The twelve combs as lanes (three groups of four, comb k in lane k), each
// lane with SK_RoomCombDelay::process's operations; the input filters as two
// lanes and the output all-passes over chunks: the per-sample form's bits, or with
// fastFilters within float rounding of them.
void SK_RoomReverb::processLanes (float* left, float* right, float wet, int count) noexcept
{
    constexpr int numCombs = 2 * numPairs;
    constexpr int groups = numCombs / 4;
    const double fs = sampleRate;
    const int allpassDelay = (int) (fs * 6.0 * 0.001);

    alignas (16) float modValue[numCombs], modTarget[numCombs], modCoef[numCombs], modComp[numCombs];
    alignas (16) float lenValue[numCombs], lenTarget[numCombs], lenCoef[numCombs], lenComp[numCombs];
    alignas (16) float glide[numCombs], glideTarget[numCombs], glideCoef[numCombs], glideComp[numCombs];
    alignas (16) float damp[numCombs], feedback[numCombs], sizes[numCombs];
    alignas (16) float reads[numCombs], writes[numCombs], positions[numCombs];
    alignas (16) int writeIndex[numCombs], i0[numCombs], i1[numCombs];
    float* data[numCombs];
    int lineSize[numCombs];

    // Combs 0..5 are left and 6..11 right, so the middle group holds two of each. Gains and length
    // targets are read once here and stay fixed for the whole call.
    for (int k = 0; k < numCombs; ++k)
    {
        auto& c = combs[(size_t) k];
        modValue[k] = c.modSmoother.value;
        modTarget[k] = c.modSmoother.target;
        modCoef[k] = c.modSmoother.coefficient;
        modComp[k] = c.modSmoother.complement;
        lenValue[k] = c.lengthSmoother.value;
        lenTarget[k] = c.lengthSmoother.target;
        lenCoef[k] = c.lengthSmoother.coefficient;
        lenComp[k] = c.lengthSmoother.complement;
        glide[k] = c.line.smoothedDelay;
        glideTarget[k] = c.line.targetDelay;
        glideCoef[k] = c.line.smoothCoefficient;
        glideComp[k] = c.line.smoothComplement;
        damp[k] = c.dampState;
        feedback[k] = c.feedbackGain;
        sizes[k] = (float) c.line.size;
        lineSize[k] = c.line.size;
        writeIndex[k] = c.line.writeIndex;
        data[k] = c.line.buffer.data();
        c.depth = modDepth;
    }

    // NaN equals nothing, so the first sample of a call always sets the offsets. After that the
    // conversion is skipped while an oscillator holds its random value.
    std::array<double, numPairs> lastValue;
    for (int j = 0; j < numPairs; ++j)
        lastValue[(size_t) j] = std::numeric_limits<double>::quiet_NaN();

    const __m128 depth = _mm_set1_ps (modDepth);
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 guard = _mm_set1_ps (0.1f);
    const __m128 largest = _mm_set1_ps (FLT_MAX);
    // The per-sample signs laid out by comb: 7, 9 and 11 are the odd right ones.
    const __m128 sumGain[groups] = { _mm_setr_ps (0.7f, 0.7f, 0.7f, 0.7f),
                                     _mm_setr_ps (0.7f, 0.7f, 0.7f, -0.7f),
                                     _mm_setr_ps (0.7f, -0.7f, 0.7f, -0.7f) };
    // lanes fed by the left input (combs 0..5)
    const __m128 leftLanes[groups] = { _mm_castsi128_ps (_mm_set1_epi32 (-1)),
                                       _mm_castsi128_ps (_mm_setr_epi32 (-1, -1, 0, 0)),
                                       _mm_setzero_ps() };
    const __m128 inGains = _mm_setr_ps (inCutL.g, inCutR.g, 0.0f, 0.0f);
    const __m128 inRecip = SK_FastSaturatingOnePoleLanes::reciprocalGains (inGains);
    __m128 inState = _mm_setr_ps (inCutL.state, inCutR.state, 0.0f, 0.0f);

    constexpr int chunk = 64;
    alignas (16) float sumL[chunk], sumR[chunk], dryL[chunk], dryR[chunk];

    for (int start = 0; start < count; start += chunk)
    {
        const int n = std::min (chunk, count - start);

        for (int i = 0; i < n; ++i)
        {
            // a NaN or Inf sample would poison every loop for good
            const float xl = skFiniteOrZero (left[start + i]);
            const float xr = skFiniteOrZero (right[start + i]);
            dryL[i] = xl;
            dryR[i] = xr;

            const float fz = freeze.tick();
            const bool frozen = fz != 0.0f;
            const float open = 1.0f - fz;

            alignas (16) float lp[4];
            _mm_store_ps (lp, fastFilters ? SK_FastSaturatingOnePoleLanes::processLowpass (_mm_setr_ps (xl, xr, 0.0f, 0.0f), inGains, inRecip, inState)
                                     : SK_SaturatingOnePoleLanes::processLowpass (_mm_setr_ps (xl, xr, 0.0f, 0.0f), inGains, inState));
            // The high-pass is the input minus its low-pass. Only the first two filter lanes carry
            // signal.
            const float inL = (xl - lp[0]) * open * inputGain;
            const float inR = (xr - lp[1]) * open * inputGain;
            const float d = open * damping;

            for (int j = 0; j < numPairs; ++j)
            {
                auto& lfo = lfos[(size_t) j];
                lfo.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
                const double v = lfo.value;

                if (! (v == lastValue[(size_t) j]))
                {
                    lastValue[(size_t) j] = v;
                    auto& cl = combs[(size_t) j];
                    auto& cr = combs[(size_t) (j + numPairs)];
                    cl.setModulationOffset ((int) (v * 0.5 * fs * 0.001));
                    cr.setModulationOffset ((int) (v * 0.45 * fs * 0.001));
                    // The setter updates the comb object, but the loop below reads the arrays, so
                    // the new target has to be copied across.
                    modTarget[j] = cl.modSmoother.target;
                    modTarget[j + numPairs] = cr.modSmoother.target;
                }
            }

            const __m128 dv = _mm_set1_ps (d);
            const __m128 keep = _mm_sub_ps (one, dv);
            const __m128 inLv = _mm_set1_ps (inL), inRv = _mm_set1_ps (inR);

            for (int q = 0; q < groups; ++q)
            {
                const int o = 4 * q;
                __m128 mv = flushTinyOrInvalid4 (_mm_add_ps (_mm_mul_ps (_mm_load_ps (modTarget + o), _mm_load_ps (modComp + o)),
                                                             _mm_mul_ps (_mm_load_ps (modValue + o), _mm_load_ps (modCoef + o))));
                _mm_store_ps (modValue + o, mv);
                const __m128 m = floorGuard4 (_mm_mul_ps (mv, depth));

                __m128 lv = flushTinyOrInvalid4 (_mm_add_ps (_mm_mul_ps (_mm_load_ps (lenTarget + o), _mm_load_ps (lenComp + o)),
                                                             _mm_mul_ps (_mm_load_ps (lenValue + o), _mm_load_ps (lenCoef + o))));
                _mm_store_ps (lenValue + o, lv);
                const __m128 target = _mm_add_ps (lv, m);

                // The read position glides towards smoothed length plus wobble, so both must be
                // stepped before this line.
                const __m128 gl = _mm_add_ps (_mm_mul_ps (_mm_load_ps (glideCoef + o), _mm_load_ps (glide + o)),
                                              _mm_mul_ps (_mm_load_ps (glideComp + o), target));
                _mm_store_ps (glideTarget + o, target);
                _mm_store_ps (glide + o, gl);

                // SK_DelayLine::readFractionalAt's position arithmetic
                __m128 delay = floorGuard4 (gl);
                // Negative, NaN and infinite delays fail a compare and become 0, so no invalid
                // position reaches the index conversion.
                delay = _mm_and_ps (delay, _mm_and_ps (_mm_cmpge_ps (delay, zero), _mm_cmple_ps (delay, largest)));
                const __m128 size = _mm_load_ps (sizes + o);
                const __m128i wi = _mm_load_si128 ((const __m128i*) (writeIndex + o));
                // With size 1000, write index 10 and delay 30.25, p is -20.25 and wraps to 979.75.
                // A single wrap is enough as long as the delay does not exceed the line size.
                __m128 p = _mm_sub_ps (_mm_cvtepi32_ps (wi), delay);
                p = _mm_sub_ps (p, _mm_and_ps (_mm_cmpge_ps (p, size), size));
                p = _mm_add_ps (p, _mm_and_ps (_mm_cmplt_ps (p, zero), size));
                _mm_store_ps (positions + o, p);
            }

            for (int k = 0; k < numCombs; ++k)
            {
                const int whole = (int) positions[k];
                // For 979.75 these are slots 978 and 979, weighted 0.25 and 0.75 below, so the
                // read lies one sample behind p. A delay of 0 then returns the last sample
                // written, not the slot about to be overwritten.
                i0[k] = skWrapIndex (whole - 1, lineSize[k]);
                i1[k] = skWrapIndex (whole, lineSize[k]);
            }

            alignas (16) float a[numCombs], b[numCombs];
            for (int k = 0; k < numCombs; ++k)
            {
                a[k] = data[k][i0[k]];
                b[k] = data[k][i1[k]];
            }

            float sl = 0.0f, sr = 0.0f;

            for (int q = 0; q < groups; ++q)
            {
                const int o = 4 * q;
                const __m128 p = _mm_load_ps (positions + o);
                const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (_mm_cvttps_epi32 (p)));
                const __m128 r = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), _mm_load_ps (a + o)), _mm_mul_ps (f, _mm_load_ps (b + o)));
                // The output takes the undamped read; only the feedback path goes through the
                // low-pass.
                _mm_store_ps (reads + o, _mm_mul_ps (sumGain[q], r));

                const __m128 ds = _mm_add_ps (_mm_mul_ps (keep, r), _mm_mul_ps (dv, _mm_load_ps (damp + o)));
                _mm_store_ps (damp + o, ds);

                const __m128 g = frozen ? one : _mm_load_ps (feedback + o);
                const __m128 input = select4 (leftLanes[q], inLv, inRv);
                // Adding and later subtracting 0.1 rounds tiny values away: 1e-9 vanishes next to
                // 0.1 and comes back as 0, so a fading loop does not sink into denormals.
                // skKeepValue sits between the two steps, which must not be folded together.
                __m128 t = _mm_add_ps (_mm_add_ps (_mm_mul_ps (g, ds), input), guard);
                skKeepValue (t);
                _mm_store_ps (writes + o, _mm_sub_ps (t, guard));
            }

            for (int k = 0; k < numCombs; ++k)
                writeIndex[k] = SK_DelayLine::writeAt (data[k], lineSize[k], writeIndex[k], writes[k]);

            // Summed in comb order, not across lanes, because float addition in another order
            // would round differently from the per-sample loop.
            for (int j = 0; j < numPairs; ++j)
            {
                sl += reads[j];
                sr += reads[j + numPairs];
            }

            sumL[i] = sl;
            sumR[i] = sr;
        }

        SK_AllpassBlock::process (outAllpassL, sumL, n, allpassDelay, 0.7f);
        SK_AllpassBlock::process (outAllpassR, sumR, n, allpassDelay, 0.7f);

        for (int i = 0; i < n; ++i)
        {
            // Mixes with the cleaned copy, so an invalid input sample does not return through the
            // dry path.
            left[start + i] = sumL[i] * wet + (1.0f - wet) * dryL[i];
            right[start + i] = sumR[i] * wet + (1.0f - wet) * dryR[i];
        }
    }

    alignas (16) float states[4];
    _mm_store_ps (states, inState);
    inCutL.state = states[0];
    inCutR.state = states[1];

    // Without this the next call would start from old smoother values and write positions. Length
    // targets and loop gains did not change, and modulation targets are already in the combs.
    for (int k = 0; k < numCombs; ++k)
    {
        auto& c = combs[(size_t) k];
        c.modSmoother.value = modValue[k];
        c.lengthSmoother.value = lenValue[k];
        c.line.smoothedDelay = glide[k];
        c.line.targetDelay = glideTarget[k];
        c.dampState = damp[k];
        c.line.writeIndex = writeIndex[k];
    }
}
#endif
