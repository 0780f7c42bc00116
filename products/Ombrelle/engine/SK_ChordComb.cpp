/*
 * A tuned feedback comb: it reads a delay line one note period back, damps the result with a
 * one-pole lowpass, scales it by the feedback, adds the input and writes it back. process does
 * this per sample and processBlock for a whole block, with a faster path once the delay has
 * stopped gliding. readsClearOfBlock, readBlock and writeBlock split the same work for a caller
 * that computes the written values itself. setSampleRate must come first, as it sizes the line.
 */
#include "SK_ChordComb.h"
#include "SK_Denormals.h"
#include "SK_SmootherSettled.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

void SK_ChordComb::setSampleRate (double fs)
{
    rate = fs;
    line.sampleRate = fs;
    // 0.16 s is 7056 samples at 44.1 kHz. MIDI note 0, with a period of about 122 ms, needs some
    // 5394 and still fits.
    line.size = (int) (fs * 0.16);
    line.prepare();

    delaySmoother.setTime (0.01f, fs);
    baseSmoother.setTime (0.1f, fs);
    offsetSmoother.setTime (0.1f, fs);
    for (auto* s : { &delaySmoother, &baseSmoother, &offsetSmoother })
        s->value = s->target = 0.0f;

    feedback = 0.98f;
    lowpass = 0.0f;
    // No real note has this value, so the next setNote cannot be skipped as unchanged.
    tunedNote = std::numeric_limits<int>::min();
    setDelayTime (periodMs (60.0));
}

// With fromZero the delay glides up from nothing; otherwise it starts at the current targets with
// no glide. The tuning itself is kept.
void SK_ChordComb::restart (bool fromZero) noexcept
{
    line.clear();
    line.writeIndex = 0;
    lowpass = 0.0f;

    for (auto* s : { &baseSmoother, &offsetSmoother })
        s->value = fromZero ? 0.0f : s->target;

    delaySmoother.target = fromZero ? 0.0f : baseSmoother.target + offsetSmoother.target;
    delaySmoother.value = delaySmoother.target;
}

// Equal temperament around note 69 at 440 Hz: 69 gives 2.273 ms and 81, an octave up, half of
// that.
double SK_ChordComb::periodMs (double note) noexcept
{
    return 1000.0 / (440.0 * std::pow (2.0, (note - 69.0) / 12.0));
}

void SK_ChordComb::setNote (int note) noexcept
{
    // The same note still needs a new delay after a rate change, because the delay is counted in
    // samples.
    if (note == tunedNote && rate == tunedRate && baseSmoother.target == delay)
        return;

    setDelayTime (periodMs ((double) note));
    tunedNote = note;
    tunedRate = rate;
}

void SK_ChordComb::setDelayTime (double ms) noexcept
{
    delayTime = (float) ms;
    // Cut to whole samples: note 69 at 44.1 kHz is 100.23 and becomes 100. Fractional delays come
    // from the glides and the offset.
    delay = (float) (int) (ms * rate / 1000.0);

    if (baseSmoother.target != delay)
        baseSmoother.target = delay;
}

// Turns NaN, infinity and values not above the bound into 0. delayClearOf then refuses that 0, so
// it cannot reach the chunked reads.
float SK_ChordComb::guardDelay (float d) noexcept
{
    return (std::isfinite (d) && (double) d > skRunawayBound) ? d : 0.0f;
}

float SK_ChordComb::process (float x, float damping) noexcept
{
    const float offset = offsetSmoother.tick();
    const float base = baseSmoother.tick();
    const float target = base + offset;
    if (delaySmoother.target != target)
        delaySmoother.target = target;

    const float y = line.readFractional (guardDelay (delaySmoother.tick()));
    // At full damping nothing is fed back; a value held from before would
    // otherwise recirculate as a constant offset for good. A smoothed
    // damping settles a step short of 1, which counts as full.
    lowpass = damping < fullDamping ? (1.0f - damping) * y + damping * lowpass : 0.0f;
    // The output was read before this write, so the input is first heard after the delay. Flushing
    // keeps a fading tail from slowing the processor with denormal numbers.
    line.write (skFlushDenormal (lowpass * feedback + x));
    return y;
}

#if defined(__SSE2__)
// SK_DelayLine::readFractionalAt for `count` reads at the write positions the
// loop passes (each the last one wrapped, plus one), for a delay in
// [1, size): the positions four at a time in the scalar form's operations.
void SK_ChordComb::readRun (const float* data, int size, int w, float delay, float* y, int count) noexcept
{
    const __m128 d = _mm_set1_ps (delay), span = _mm_set1_ps ((float) size), zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128i length = _mm_set1_epi32 (size), none = _mm_setzero_si128(), unit = _mm_set1_epi32 (1);
    const auto select = [] (__m128 m, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b)); };

    // The first read is at w as it stands; each later one at the last
    // position wrapped into [0, size), plus one: first + j, back by size
    // past the end.
    const int first = (w >= size || w < 0) ? ((w % size) + size) % size : w;
    __m128i at = _mm_add_epi32 (_mm_set1_epi32 (first), _mm_setr_epi32 (0, 1, 2, 3));

    for (int j = 0; j < count; j += 4)
    {
        // Strictly greater, so a position equal to size stays, as the scalar index does after
        // writing the last cell. With size 7056 and first 7054 the lanes are 7054, 7055, 7056 and
        // 1.
        __m128i pos = _mm_sub_epi32 (at, _mm_and_si128 (_mm_cmpgt_epi32 (at, length), length));

        // Lane 0 of the first group takes w itself: when w equals size, first has already become
        // 0.
        if (j == 0)
            pos = _mm_or_si128 (_mm_and_si128 (pos, _mm_setr_epi32 (0, -1, -1, -1)), _mm_setr_epi32 (w, 0, 0, 0));

        at = _mm_add_epi32 (at, _mm_set1_epi32 (4));

        __m128 p = _mm_sub_ps (_mm_cvtepi32_ps (pos), d);
        p = select (_mm_cmpge_ps (p, span), _mm_sub_ps (p, span), p);
        p = select (_mm_cmplt_ps (p, zero), _mm_add_ps (p, span), p);
        // p is not negative here, so truncation is the same as rounding down.
        const __m128i whole = _mm_cvttps_epi32 (p);
        const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (whole));

        // whole is in [0, size]: one step of skWrapIndex each
        const __m128i newer = _mm_sub_epi32 (whole, _mm_andnot_si128 (_mm_cmplt_epi32 (whole, length), length));
        const __m128i before = _mm_sub_epi32 (whole, unit);
        const __m128i older = _mm_add_epi32 (before, _mm_and_si128 (_mm_cmplt_epi32 (before, none), length));

        alignas (16) int iNew[4], iOld[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (iNew), newer);
        _mm_store_si128 (reinterpret_cast<__m128i*> (iOld), older);

        const __m128 a = _mm_setr_ps (data[iOld[0]], data[iOld[1]], data[iOld[2]], data[iOld[3]]);
        const __m128 b = _mm_setr_ps (data[iNew[0]], data[iNew[1]], data[iNew[2]], data[iNew[3]]);
        // At position 10 with a delay of 2.25, p is 7.75: the result is 0.25 x data[6] + 0.75 x
        // data[7].
        const __m128 out = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), a), _mm_mul_ps (f, b));

        // The last group may hold fewer than four wanted samples. Its spare lanes read wrapped,
        // valid cells, but storing them would run past the end of y.
        if (j + 4 <= count)
        {
            _mm_storeu_ps (y + j, out);
        }
        else
        {
            alignas (16) float rest[4];
            _mm_store_ps (rest, out);
            for (int l = 0; j + l < count; ++l)
                y[j + l] = rest[l];
        }
    }
}
#endif

// The lower limit keeps the newest cell read behind the block's first write; the upper one keeps
// the oldest cell ahead of its last. For n = 32 and size 7056 the delay may be 33 to 7020.
bool SK_ChordComb::delayClearOf (float delay, int size, int n) noexcept
{
    return delay >= (float) (n + 1) && delay <= (float) (size - n - 4);
}

// The middle test catches a base and offset sum not yet handed to the delay glide, which would
// start moving on the next tick.
bool SK_ChordComb::glidesSettled() const noexcept
{
    return skIsSettled (offsetSmoother) && skIsSettled (baseSmoother)
           && delaySmoother.target == baseSmoother.value + offsetSmoother.value && skIsSettled (delaySmoother);
}

// Must be true for the same n before readBlock is used. Without SSE2 it is false, because
// readBlock then leaves y untouched.
bool SK_ChordComb::readsClearOfBlock (int n) const noexcept
{
   #if defined(__SSE2__)
    return n > 0 && n <= maxChunk && glidesSettled() && delayClearOf (guardDelay (delaySmoother.value), line.size, n)
           && line.size == (int) line.buffer.size();
   #else
    juce::ignoreUnused (n);
    return false;
   #endif
}

// Changes no state, so the matching writeBlock has to follow to move the write index on.
void SK_ChordComb::readBlock (float* y, int n) const noexcept
{
   #if defined(__SSE2__)
    readRun (line.buffer.data(), line.size, line.writeIndex, guardDelay (delaySmoother.value), y, n);
   #else
    juce::ignoreUnused (y, n);
   #endif
}

// The values in v must already contain the feedback, since nothing is added here. Sample j is at
// v[j * stride], so with a stride of 4 sample 2 is v[8]. lowpassAfter is the filter state after
// the last sample.
void SK_ChordComb::writeBlock (const float* v, int stride, int n, float lowpassAfter) noexcept
{
    float* data = line.buffer.data();
    const int size = line.size;
    int w = line.writeIndex;

    if (n > 0)
    {
        // writeAt's steps: the index wrapped before each write, one past the
        // last write kept.
        int at = (w >= size || w < 0) ? ((w % size) + size) % size : w;

        for (int j = 0; j < n; ++j)
        {
            data[(size_t) at] = v[(size_t) (j * stride)];
            w = at + 1;
            at = w < size ? w : 0;
        }
    }

    // May be left equal to size; the next write wraps it.
    line.writeIndex = w;
    lowpass = lowpassAfter;
}

// Adds the scaled output to acc rather than replacing it, so several combs can share one buffer.
void SK_ChordComb::processBlock (const float* x, const float* damping, float* acc, float scale, int n) noexcept
{
    auto offsetS = offsetSmoother, baseS = baseSmoother, delayS = delaySmoother;
    float* data = line.buffer.data();
    const int size = line.size;
    int w = line.writeIndex;
    float lp = lowpass;
    const float fb = feedback;

    // Settled glides give the same delay every sample.
    if (glidesSettled())
    {
        const float delayNow = guardDelay (delayS.value);

       #if defined(__SSE2__)
        // Reads more than a chunk behind the writes see none of the chunk's
        // writes: the chunk's reads first, four at a time, then the loop.
        while (n > 0)
        {
            const int count = std::min (maxChunk, n);

            // With a delay of 20 and a count of 32, later reads would need samples written in this
            // same chunk. The per-sample loop below takes what is left.
            if (! delayClearOf (delayNow, size, count))
                break;

            alignas (16) float y[maxChunk];
            readRun (data, size, w, delayNow, y, count);

            // The lowpass depends on its previous value, so this part goes sample by sample even
            // though the reads were done together.
            for (int j = 0; j < count; ++j)
            {
                const float d = damping[j];
                lp = d < fullDamping ? (1.0f - d) * y[j] + d * lp : 0.0f;
                w = SK_DelayLine::writeAt (data, size, w, skFlushDenormal (lp * fb + x[j]));
            }

            for (int j = 0; j < count; ++j)
                acc[j] += y[j] * scale;

            // Moving the pointers lets the loop below start at 0 on the remaining samples.
            x += count;
            damping += count;
            acc += count;
            n -= count;
        }
       #endif

        for (int j = 0; j < n; ++j)
        {
            const float y = SK_DelayLine::readFractionalAt (data, size, w, delayNow);
            const float d = damping[j];
            lp = d < fullDamping ? (1.0f - d) * y + d * lp : 0.0f;
            w = SK_DelayLine::writeAt (data, size, w, skFlushDenormal (lp * fb + x[j]));
            acc[j] += y * scale;
        }

        // The glides are not written back here: they are settled and were not ticked.
        line.writeIndex = w;
        lowpass = lp;
        return;
    }

    // While gliding the delay differs from sample to sample, so it is worked out again before each
    // read, in the same order as in process.
    for (int j = 0; j < n; ++j)
    {
        const float offset = offsetS.tick();
        const float base = baseS.tick();
        const float target = base + offset;
        if (delayS.target != target)
            delayS.target = target;

        const float y = SK_DelayLine::readFractionalAt (data, size, w, guardDelay (delayS.tick()));
        const float d = damping[j];
        lp = d < fullDamping ? (1.0f - d) * y + d * lp : 0.0f;
        w = SK_DelayLine::writeAt (data, size, w, skFlushDenormal (lp * fb + x[j]));
        acc[j] += y * scale;
    }

    // The loop ticked local copies, so without this the glides would begin the next block from
    // their old values.
    offsetSmoother = offsetS;
    baseSmoother = baseS;
    delaySmoother = delayS;
    line.writeIndex = w;
    lowpass = lp;
}
