/*
 * Mixes a stereo input with the output of a mono diffusion path feeding a ring of four delay
 * segments. process() sums the channels, cuts the lows, fades the input by the freeze amount and
 * runs four all-passes in series. The result enters every segment, which adds its predecessor's
 * output, passes two modulated all-passes and two band limits and writes a gliding delay line. A
 * chunk goes through runRingChunk when canRunRingChunk allows it; otherwise it goes sample by
 * sample, with processSegmentsAsLanes tried before the scalar loop. These paths share ringSample,
 * the line positions and the filter states, so each must leave them as the next one expects.
 */
#include "SK_HallReverb.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_FloorGuardLanes.h"
#include "SK_AllpassBlock.h"
#include "SK_SettledAllpassBlock.h"
#include "SK_BiquadFilterPair.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_FastSaturatingOnePoleRuns.h"
#include "SK_SaturatingOnePoleLanes.h"
#include "SK_SimdClones.h"
#include "SK_SmoothedDelayWrite.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
#if defined(__SSE2__)
// rows[k][j] <-> lanes[4 j + k] for the ring's four segments, four samples at a time
void transposeToLanes (const float (*rows)[64], float* lanes, int n) noexcept
{
    int j = 0;

    // Whole groups of four use aligned loads and stores, so rows and lanes must both be 16-byte
    // aligned. With n = 6 this loop does samples 0 to 3 and the plain loop below does 4 and 5.
    for (; j + 4 <= n; j += 4)
    {
        __m128 r0 = _mm_load_ps (rows[0] + j), r1 = _mm_load_ps (rows[1] + j), r2 = _mm_load_ps (rows[2] + j), r3 = _mm_load_ps (rows[3] + j);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_store_ps (lanes + 4 * j, r0);
        _mm_store_ps (lanes + 4 * j + 4, r1);
        _mm_store_ps (lanes + 4 * j + 8, r2);
        _mm_store_ps (lanes + 4 * j + 12, r3);
    }

    for (; j < n; ++j)
        for (int k = 0; k < 4; ++k)
            lanes[4 * j + k] = rows[k][j];
}

// Undoes transposeToLanes. A 4 x 4 transpose is its own inverse, so the same macro serves with
// source and destination swapped.
void transposeFromLanes (const float* lanes, float (*rows)[64], int n) noexcept
{
    int j = 0;

    for (; j + 4 <= n; j += 4)
    {
        __m128 r0 = _mm_load_ps (lanes + 4 * j), r1 = _mm_load_ps (lanes + 4 * j + 4), r2 = _mm_load_ps (lanes + 4 * j + 8), r3 = _mm_load_ps (lanes + 4 * j + 12);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_store_ps (rows[0] + j, r0);
        _mm_store_ps (rows[1] + j, r1);
        _mm_store_ps (rows[2] + j, r2);
        _mm_store_ps (rows[3] + j, r3);
    }

    for (; j < n; ++j)
        for (int k = 0; k < 4; ++k)
            rows[k][j] = lanes[4 * j + k];
}

#endif

// Sets the frequency together with the table step derived from it. The step divides by the
// oscillator's own sample rate, so that has to be set first.
void setOscillator (sonderik::SK_QuadratureOsc& lfo, float hz) noexcept
{
    lfo.frequency = hz;
    lfo.increment = (float) (lfo.tableSize * (double) hz / lfo.sampleRate);
}
}

// Gives lengths, coefficients and oscillators valid values at 44.1 kHz, so the object is usable
// before its real rate is set.
SK_HallReverb::SK_HallReverb()
{
    setSampleRate (44100.0);
}

// Derives every length from the rate and also puts tone, low cut, mid gain, oscillator rates and
// freeze back to fixed starting values. Settings made through the other setters therefore have to
// be applied again afterwards.
void SK_HallReverb::setSampleRate (double fs)
{
    sampleRate = fs;
    // Converts milliseconds to whole samples by truncation: 1 ms at 44100 Hz is 44.1 and gives 44.
    auto samples = [fs] (float ms) { return (int) ((double) ms * fs * 0.001); };

    for (int n = 0; n < numSegments; ++n)
    {
        const auto k = (size_t) n;
        inputSamples[k] = samples (inputMs[k]);
        allpass1Samples[k] = samples (allpass1Ms[k]);
        allpass2Samples[k] = samples (allpass2Ms[k]);
        lineSamples[k] = samples (lineMs[k]);

        // exactly its delay long: a read of the full length is the oldest sample
        inputAllpasses[k].setLength (inputSamples[k]);

        for (auto& ap : tankAllpasses[k])
        {
            ap.setSmoothingTime (100.0f, fs);
            // The glide starts from 0, so the all-pass does not meet the conditions of
            // runSettledAllpasses until it has climbed to its delay and come to rest there.
            ap.smoothedDelay = 0.0f;
            if (ap.targetDelay != 0.1f)
                ap.targetDelay = 0.1f;
            // The buffer holds 102 ms, or 4498 samples at 44100 Hz. It has to stay longer than the
            // base delay plus the modulation offset added in process().
            ap.setLength ((int) (fs * 102.0 * 0.001));
        }

        auto& line = lines[k];
        line.prepare (fs, 100.0);
        line.setGlideTime (0.1f);
        // From 0 the line glides up to its target. While the position is shorter than a chunk,
        // canRunRingChunk refuses and the ring runs sample by sample.
        line.smoothedDelay = 0.0f;
        // Kept as a fraction of a sample, unlike the all-pass lengths, because the line is read
        // with interpolation.
        line.targetDelay = (float) ((double) lineMs[k] * fs * 0.001);

        bandHigh[k].sampleRate = fs;
        bandHigh[k].setCutoff (40.0f);
        tone[k].sampleRate = fs;
        tone[k].setCutoff (14000.0f);
    }

    for (auto* lfo : { &lfo1, &lfo2, &lfo3 })
    {
        lfo->setSampleRate (fs);
    }

    // The first two rates are what setModulation gives for x = 0. The third stays fixed, but that
    // oscillator is stepped once per segment, four times a sample, so it moves four times as fast
    // as its frequency says.
    setOscillator (lfo1, 0.5f);
    setOscillator (lfo2, 0.25f);
    setOscillator (lfo3, 1.0f);

    lowCut.sampleRate = fs;
    lowCut.setCutoff (20.0f);

    // The centre frequency is passed as a fraction of the sample rate, about 0.034 at 44100 Hz. A
    // peak of 0 dB leaves the signal flat until setMidGain is called.
    for (auto* mid : { &midL, &midR })
        mid->setParameters (SK_BiquadFilter::peak, 1500.0 / fs, 0.618, 0.0);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

void SK_HallReverb::setTone (float hz)
{
    for (auto& t : tone)
        t.setCutoff (hz);
}

void SK_HallReverb::setMidGain (float db)
{
    for (auto* mid : { &midL, &midR })
        mid->setParameters (SK_BiquadFilter::peak, 1500.0 / sampleRate, 0.618, (double) db);
}

// One control moves both speed and depth: x = 0 gives 0.5 and 0.25 Hz with no swing, x = 1 gives 2
// and 1 Hz with full swing. Outside 0 to 1 canRunRingChunk refuses, and the ring runs sample by
// sample.
void SK_HallReverb::setModulation (float x)
{
    setOscillator (lfo1, 1.5f * x + 0.5f);
    setOscillator (lfo2, 0.75f * x + 0.25f);
    modDepth = x;
}

void SK_HallReverb::setLowCut (float hz)
{
    lowCut.setCutoff (hz);
}

// Moves the target alone; process() steps the value towards it. The input fades with that value,
// while the ring's gain is 1 for as long as the value is not exactly 0.
void SK_HallReverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

// Neighbouring seeds give the three oscillators different starting points, while the same seed
// repeats the same set.
void SK_HallReverb::setRandomSeed (juce::int64 seed)
{
    lfo1.setRandomSeed (seed);
    lfo2.setRandomSeed (seed + 1);
    lfo3.setRandomSeed (seed + 2);
}

void SK_HallReverb::reset() noexcept
{
    for (int n = 0; n < numSegments; ++n)
    {
        inputAllpasses[(size_t) n].clear();
        for (auto& ap : tankAllpasses[(size_t) n])
            ap.clear();
        lines[(size_t) n].clear();
    }

    // The carry from the last segment to the first lives outside the lines. Left alone, it would
    // feed one old sample into the emptied ring.
    ringSample = 0.0f;
}

// Gain that takes a signal down 60 dB after ms, when applied once per pass of the last line's
// length L. For ms = 3 L the exponent is -1 and the gain 0.1. A time of 0 gives an exponent of
// minus infinity and a gain of 0.
float SK_HallReverb::decayGainForTime (float ms) noexcept
{
    return std::pow (10.0f, -3.0f * lineMs[3] / ms);
}

// Inverse of decayGainForTime, applied to the gain last given to process(). The negated comparison
// also sends a NaN gain to infinity.
float SK_HallReverb::decayTimeForGain() const noexcept
{
    // a loop gain of 1 never decays
    if (! (loopGain < 1.0f))
        return std::numeric_limits<float>::infinity();

    // A gain of 0.1 gives three times the last line's length. A gain of 0 has a logarithm of minus
    // infinity, which makes the time 0.
    return -3.0f * lineMs[3] / std::log10 (loopGain);
}

SK_SIMD_CLONES_EXACT void SK_HallReverb::process (float* left, float* right, float G, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    loopGain = G;
    const float halfMs = (float) (sampleRate * 0.5 * 0.001);
    const float msToSamples = (float) (sampleRate * 0.001);

    // The input path (low cut and diffusion) runs ahead over chunks: the
    // diffusers' delays are longer than a chunk, so they go stage by stage.
    constexpr int chunk = 64;
    // The first index is a slot, the second a channel. Two slots are needed because the next
    // chunk's input is taken while the current one is still in work, and the dry copies must
    // outlive the overwriting of left and right.
    alignas (16) float dries[2][2][chunk], input[chunk];
    bool frozenAts[2][chunk];

   #if defined(__SSE2__)
    // The fast low cut's recursion for the next chunk runs beside the ring's
    // band limits of this one (two independent chains overlap); each chunk's
    // input samples, freeze steps and shaping are taken in chunk order.
    alignas (16) float sums[2][chunk], fzs[2][chunk], shaped[2][chunk], lps[2][chunk];
    // True when the current chunk's low cut already ran during the previous chunk. Running it
    // again would advance lowCut.state twice over the same samples.
    bool lowCutDone = false;

    // Must run once per chunk and in order, because it steps freeze. The tanh shaping can go ahead
    // of the recursion since it depends on the input sum alone and not on the filter state.
    auto prepareFast = [&] (int slot, int start, int length)
    {
        // a settled freeze of 0 stays +0: no steps needed
        const bool thawed = freeze.value == 0.0f && freeze.target == 0.0f;

        for (int j = 0; j < length; ++j)
        {
            const float dryL = skFiniteOrZero (left[start + j]);
            const float dryR = skFiniteOrZero (right[start + j]);
            dries[slot][0][j] = dryL;
            dries[slot][1][j] = dryR;
            sums[slot][j] = dryL + dryR;
            fzs[slot][j] = thawed ? 0.0f : freeze.tick();
            frozenAts[slot][j] = fzs[slot][j] != 0.0f;
        }

        // Fills up to a multiple of four, so the vector loop below reads no unset values: a length
        // of 33 gets three zeros, up to 36.
        for (int j = length; j < ((length + 3) & ~3); ++j)
            sums[slot][j] = 0.0f;

        for (int j = 0; j < length; j += 4)
            _mm_store_ps (shaped[slot] + j, SK_FastSaturatingOnePoleLanes::tanh4 (_mm_load_ps (sums[slot] + j)));
    };
   #endif

    // With the fast low cut only the first piece's recursion runs alone: a
    // call of up to two chunks goes in two halves, the second's recursion
    // beside the first's ring (shorter pieces cost more than they hide).
    const int piece = fastFilters && count > 32 && count <= 2 * chunk ? (count + 1) / 2 : chunk;
    int slot = 1;

    // With the fast filters, 100 samples go as 50 + 50 and 200 as 64 + 64 + 64 + 8; 32 or fewer go
    // as one piece.
    for (int start = 0; start < count; start += piece)
    {
        const int chunkLength = std::min (piece, count - start);
        // Makes the slot that was filled ahead the current one. The first pass flips 1 to 0, where
        // nothing has been filled yet.
        slot ^= 1;
        float (*dry)[chunk] = dries[slot];
        bool* const frozenAt = frozenAts[slot];

       #if defined(__SSE2__)
        const int nextStart = start + piece;
        // Stays 0 for the last chunk and for the exact filters, so nothing is then taken or run
        // ahead.
        const int nextLength = fastFilters && nextStart < count ? std::min (piece, count - nextStart) : 0;

        if (fastFilters)
        {
            // Reached with the flag down on the first chunk of a call; the later ones were
            // prepared and filtered during the chunk before.
            if (! lowCutDone)
            {
                prepareFast (slot, start, chunkLength);
                SK_FastSaturatingOnePoleRuns::lowpassShaped (shaped[slot], lps[slot], chunkLength, lowCut.g, lowCut.state);
            }

            // The sum minus its low-pass is the high-passed input. A freeze value of 1 silences
            // it, so a held tail gets nothing new.
            for (int j = 0; j < chunkLength; ++j)
                input[j] = (sums[slot][j] - lps[slot][j]) * (1.0f - fzs[slot][j]) * inputGain;
        }
        else
       #endif
        for (int j = 0; j < chunkLength; ++j)
        {
            const float dryL = skFiniteOrZero (left[start + j]);
            const float dryR = skFiniteOrZero (right[start + j]);
            dry[0][j] = dryL;
            dry[1][j] = dryR;

            const float fz = freeze.tick();
            frozenAt[j] = fz != 0.0f;

           #if defined(__SSE2__)
            const float lp = lowCut.processLowpass (dryL + dryR);
            input[j] = ((dryL + dryR) - lp) * (1.0f - fz) * inputGain;
           #else
            input[j] = lowCut.processHighpass (dryL + dryR) * (1.0f - fz) * inputGain;
           #endif
        }

        for (int k = 0; k < numSegments; ++k)
            SK_AllpassBlock::process (inputAllpasses[(size_t) k], input, chunkLength, inputSamples[(size_t) k], 0.5f);

       #if defined(__SSE2__)
        // the next chunk's input, read before this chunk's output is written
        if (nextLength > 0)
            prepareFast (slot ^ 1, nextStart, nextLength);

        // Set before the next chunk's recursion has run, because both ways on complete it:
        // runRingChunk beside its own filters, or the separate call below when the ring goes
        // sample by sample. A new path here has to do the same.
        lowCutDone = nextLength > 0;

        if (canRunRingChunk (chunkLength, msToSamples))
        {
            runRingChunk (left + start, right + start, dry, input, frozenAt, G, wet, chunkLength,
                          shaped[slot ^ 1], lps[slot ^ 1], nextLength);
            continue;
        }

        if (nextLength > 0)
            SK_FastSaturatingOnePoleRuns::lowpassShaped (shaped[slot ^ 1], lps[slot ^ 1], nextLength, lowCut.g, lowCut.state);
       #endif

        for (int j = 0; j < chunkLength; ++j)
        {
            const int i = start + j;
            const float dryL = dry[0][j];
            const float dryR = dry[1][j];
            const bool frozen = frozenAt[j];
            const float x = input[j];

            lfo1.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
            lfo2.nextValue (sonderik::SK_QuadratureOsc::randomHeld);
            // Both offsets are in samples and scale with depth. At 44100 Hz halfMs is 22.05, so a
            // second random of 0 gives -2.76 samples at full depth and 0.5 gives no offset.
            const float m1 = (float) lfo1.value * halfMs * modDepth;
            const float m2 = ((float) lfo2.secondRandom * 0.25f - 0.125f) * halfMs * modDepth;

            // Switches straight to 1 at the first non-zero freeze value instead of following the
            // fade, so the ring stops losing level through G while the input is still fading out.
            const float g = frozen ? 1.0f : G;
            // The first segment is fed by the last segment's output from the previous sample.
            // After that, p hands each line's output to the next segment within the same sample.
            float p = ringSample;
            float o[numSegments];

            // the modulator runs on its own: every line's target first
            for (int n = 0; n < numSegments; ++n)
            {
                const auto k = (size_t) n;
                lfo3.nextValue (sonderik::SK_QuadratureOsc::randomSmooth);
                const float h3 = (float) lfo3.value;
                // The swing is in milliseconds: 0.45 ms at 44100 Hz is about 19.8 samples around
                // the line's own length.
                const float target = (skFloorGuard (h3 * 0.45f * modDepth) + lineMs[k]) * msToSamples;
                if (lines[k].targetDelay != target)
                    lines[k].targetDelay = target;
            }

            // A false return leaves glides, all-passes and filters as they were, so the loop below
            // can do the whole sample from the start.
            if (! processSegmentsAsLanes (x, g, m1, m2, o))
            {
                for (int n = 0; n < numSegments; ++n)
                {
                    const auto k = (size_t) n;

                    float a = g * p + x;
                    // The delay is cut to whole samples: 500 with an offset of -2.76 becomes 497.
                    // The all-pass glides towards that value, which softens the steps.
                    a = tankAllpasses[k][0].processAllpass (a, (int) ((float) allpass1Samples[k] + m1), 0.618f);
                    a = tankAllpasses[k][1].processAllpass (a, (int) ((float) allpass2Samples[k] + m2), 0.618f);

                    const float t = tone[k].processLowpass (a);
                    // Subtracting the low-pass makes this a high-pass, which keeps a constant
                    // offset from circulating on while the ring's gain is 1.
                    const float b = t - bandHigh[k].processLowpass (t);

                    o[n] = SK_SmoothedDelayWrite (lines[k], b, 0.0f);
                    p = o[n];
                }

                ringSample = p;
            }

            // The third line goes to both sides at full level. The second goes to the left alone
            // and the fourth to the right alone, which sets the two sides apart.
            const float wL = 0.6f * o[0] + 0.3f * o[1] + o[2];
            const float wR = 0.3f * o[0] + o[2] + 0.6f * o[3];
            const float yL = (float) midL.processSample ((double) wL);
            const float yR = (float) midR.processSample ((double) wR);

            left[i] = yL * wet + (1.0f - wet) * dryL;
            right[i] = yR * wet + (1.0f - wet) * dryR;
        }
    }
}

// The ring's segments read their lines before anything is written, so each
// feeds the next with an old sample: the four band limits run as lanes. Every
// step is the per-segment loop's, in its order per segment; a line whose
// glide would read the sample being written (a reset or runaway position)
// leaves the sample to that loop.
#if defined(__SSE2__)
// Every line's glide then stays between where it is and its targets (the line
// time within 0.45 ms), clear of the chunk's writes on both sides: all reads
// of the chunk are old samples.
bool SK_HallReverb::canRunRingChunk (int n, float msToSamples) const noexcept
{
    // Written as a negated condition so that a NaN depth is refused too. The depth limit is what
    // makes the 0.5 ms bounds below hold.
    if (! (modDepth >= 0.0f && modDepth <= 1.0f && n > 0 && n <= ringChunk))
        return false;

    for (int k = 0; k < numSegments; ++k)
    {
        const auto& line = lines[(size_t) k];
        // Sample j reads at the chunk's first write position plus j minus the delay, so the delay
        // must exceed j to land on an old sample. A chunk of 64 asks for more than 68, which
        // leaves room for the interpolation neighbour.
        const float lowest = (float) (n + 4);
        const float highest = (float) (line.size - n - 8);
        // Half a millisecond either side covers the 0.45 ms swing with some slack for rounding.
        const float shortest = (lineMs[(size_t) k] - 0.5f) * msToSamples;
        const float longest = (lineMs[(size_t) k] + 0.5f) * msToSamples;

        if (! (line.smoothedDelay > lowest && line.smoothedDelay < highest && shortest > lowest && longest < highest
               && line.size == (int) line.buffer.size() && line.writeIndex >= 0 && line.writeIndex <= line.size))
            return false;
    }

    return true;
}

// The per-sample ring over a chunk, stage by stage: the oscillators and
// glides with every line's read first (all old samples), then each segment's
// two all-passes over the chunk, the band limits as lanes, the lines' writes
// and the output filters. Each stage keeps the per-sample operations and
// their order within a segment, so the bits are the per-sample form's.
SK_SIMD_CLONES_EXACT [[gnu::flatten]] void SK_HallReverb::runRingChunk (float* left, float* right, const float (*dry)[64], const float* input,
                                  const bool* frozenAt, float G, float wet, int n,
                                  const float* nextShaped, float* nextLowCut, int nextLength) noexcept
{
    const float halfMs = (float) (sampleRate * 0.5 * 0.001);
    const float msToSamples = (float) (sampleRate * 0.001);

    alignas (16) float o[numSegments][ringChunk], v[numSegments][ringChunk];
    int delays1[ringChunk];
    float m1s[ringChunk], m2s[ringChunk], gs[ringChunk];

    float glide[numSegments], target[numSegments], coefficient[numSegments], complement[numSegments];
    int w[numSegments];

    // Positions and coefficients are worked on as local copies. Glides and targets go back after
    // the reads, the write index after the writes, so the lines must not be touched by other code
    // in between.
    for (int k = 0; k < numSegments; ++k)
    {
        const auto& line = lines[(size_t) k];
        glide[k] = line.smoothedDelay;
        target[k] = line.targetDelay;
        coefficient[k] = line.smoothCoefficient;
        complement[k] = line.smoothComplement;
        w[k] = line.writeIndex;
    }

    auto select = [] (__m128 m, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (m, a), _mm_andnot_ps (m, b)); };

    const float* data[numSegments] { lines[0].buffer.data(), lines[1].buffer.data(), lines[2].buffer.data(), lines[3].buffer.data() };
    const int sizeOf[numSegments] { lines[0].size, lines[1].size, lines[2].size, lines[3].size };
    const __m128 sizes = _mm_cvtepi32_ps (_mm_setr_epi32 (sizeOf[0], sizeOf[1], sizeOf[2], sizeOf[3]));
    const __m128 coefficients = _mm_loadu_ps (coefficient), complements = _mm_loadu_ps (complement);
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f), largest = _mm_set1_ps (FLT_MAX);
    const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    __m128 glides = _mm_loadu_ps (glide);

    // the oscillators are independent: each runs over the chunk on its own
    float held1[ringChunk], held2[ringChunk], second1[ringChunk], second2[ringChunk], smooth3[numSegments * ringChunk];
    lfo1.nextHeldRandoms (held1, second1, n);
    lfo2.nextHeldRandoms (held2, second2, n);
    // One step per segment per sample, in the order of the per-sample loop: entry 4 j + k belongs
    // to segment k at sample j.
    lfo3.nextSmoothRandoms (smooth3, numSegments * n);

    const __m128 lineLengths = _mm_setr_ps (lineMs[0], lineMs[1], lineMs[2], lineMs[3]);
    const __m128 depth = _mm_set1_ps (modDepth), toSamples = _mm_set1_ps (msToSamples), spread = _mm_set1_ps (0.45f);
    const __m128 guardLimit = _mm_set1_ps (skFloorGuardLimit());
    const __m128i sizesI = _mm_setr_epi32 (sizeOf[0], sizeOf[1], sizeOf[2], sizeOf[3]);
    const __m128i oneI = _mm_set1_epi32 (1), zeroI = _mm_setzero_si128();
    __m128i writes = _mm_setr_epi32 (w[0], w[1], w[2], w[3]);
    __m128 targets = _mm_loadu_ps (target);

    // the four reads of a sample side by side: reads[4 j + k]
    alignas (16) float reads[4 * ringChunk];

    for (int j = 0; j < n; ++j)
    {
        m1s[j] = held1[j] * halfMs * modDepth;
        m2s[j] = (second2[j] * 0.25f - 0.125f) * halfMs * modDepth;
        gs[j] = frozenAt[j] ? 1.0f : G;

        // (skFloorGuard (h3 * 0.45 * modDepth) + lineMs) * msToSamples
        const __m128 swing = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (smooth3 + numSegments * j), spread), depth);
        targets = _mm_mul_ps (_mm_add_ps (skFloorGuardLanes (swing, guardLimit), lineLengths), toSamples);

        // the four reads as lanes, each with readFractionalAt's steps
        glides = _mm_add_ps (_mm_mul_ps (coefficients, glides), _mm_mul_ps (complements, targets));
        // A negative, infinite or NaN glide fails this test and is masked to a delay of 0, so it
        // cannot become a wild index.
        const __m128 valid = _mm_and_ps (_mm_cmpge_ps (glides, zero), _mm_cmple_ps (_mm_and_ps (glides, magnitude), largest));
        const __m128 delay = _mm_and_ps (glides, valid);
        // Write position 10, delay 100.5 and length 4000 give -90.5, wrapped to 3909.5. That is
        // whole 3909 and fraction 0.5, so the read is half of sample 3908 plus half of sample
        // 3909.
        __m128 p = _mm_sub_ps (_mm_cvtepi32_ps (writes), delay);
        p = select (_mm_cmpge_ps (p, sizes), _mm_sub_ps (p, sizes), p);
        p = select (_mm_cmplt_ps (p, zero), _mm_add_ps (p, sizes), p);

        const __m128i whole = _mm_cvttps_epi32 (p);
        const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (whole));
        alignas (16) int before[4], at[4];
        const __m128i previous = _mm_sub_epi32 (whole, oneI);
        // For a whole part of 0 the earlier neighbour is -1, which becomes the last sample of the
        // buffer.
        _mm_store_si128 ((__m128i*) before, _mm_add_epi32 (previous, _mm_and_si128 (_mm_cmplt_epi32 (previous, zeroI), sizesI)));
        // A very small negative position plus the length can round to the length itself. The whole
        // part then equals the size and goes back to 0.
        _mm_store_si128 ((__m128i*) at, _mm_sub_epi32 (whole, _mm_andnot_si128 (_mm_cmpgt_epi32 (sizesI, whole), sizesI)));

        // a position more than one length out wraps as the scalar read does
        if (_mm_movemask_epi8 (_mm_or_si128 (_mm_cmplt_epi32 (whole, zeroI), _mm_cmpgt_epi32 (whole, sizesI))) != 0)
        {
            alignas (16) int wholes[4];
            _mm_store_si128 ((__m128i*) wholes, whole);

            for (int k = 0; k < numSegments; ++k)
            {
                before[k] = skWrapIndex (wholes[k] - 1, sizeOf[k]);
                at[k] = skWrapIndex (wholes[k], sizeOf[k]);
            }
        }

        const __m128 da = _mm_setr_ps (data[0][before[0]], data[1][before[1]], data[2][before[2]], data[3][before[3]]);
        const __m128 db = _mm_setr_ps (data[0][at[0]], data[1][at[1]], data[2][at[2]], data[3][at[3]]);
        _mm_store_ps (reads + 4 * j, _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), da), _mm_mul_ps (f, db)));

        // the write position after the line's write (it starts within [0, size])
        writes = _mm_add_epi32 (_mm_sub_epi32 (writes, _mm_andnot_si128 (_mm_cmpgt_epi32 (sizesI, writes), sizesI)), oneI);
    }

    transposeFromLanes (reads, o, n);

    _mm_storeu_ps (glide, glides);
    _mm_storeu_ps (target, targets);

    for (int k = 0; k < numSegments; ++k)
    {
        // Stored now so that the next chunk, or the per-sample loop if it takes over, goes on from
        // the glide reached at the last sample.
        lines[(size_t) k].smoothedDelay = glide[k];
        lines[(size_t) k].targetDelay = target[k];
    }

    for (int k = 0; k < numSegments; ++k)
    {
        for (int j = 0; j < n; ++j)
        {
            // At sample 5, segment 2 takes segment 1's read of sample 5, while segment 0 takes
            // segment 3's read of sample 4. At sample 0 that earlier value is the carry from the
            // previous chunk.
            const float p = k > 0 ? o[k - 1][j] : (j > 0 ? o[numSegments - 1][j - 1] : ringSample);
            v[k][j] = gs[j] * p + input[j];
        }
    }

    // the segments' all-passes are independent of each other: four lanes
    SK_SimpleDelay* firsts[numSegments] { &tankAllpasses[0][0], &tankAllpasses[1][0], &tankAllpasses[2][0], &tankAllpasses[3][0] };
    SK_SimpleDelay* seconds[numSegments] { &tankAllpasses[0][1], &tankAllpasses[1][1], &tankAllpasses[2][1], &tankAllpasses[3][1] };
    float* rows[numSegments] { v[0], v[1], v[2], v[3] };

    // The stages work in place on v, so the first must be done for all segments before the second
    // starts. The three forms are tried in turn on the same rows, so one that returns false must
    // not have changed rows or state.
    for (int stage = 0; stage < 2; ++stage)
    {
        const auto& base = stage == 0 ? allpass1Samples : allpass2Samples;
        const float* offsets = stage == 0 ? m1s : m2s;

        if (runSettledAllpasses (stage == 0 ? firsts : seconds, rows, base.data(), offsets, n))
            continue;

        if (SK_AllpassBlock::processModulatedLanes (stage == 0 ? firsts : seconds, rows, base.data(), offsets, n, 0.618f))
            continue;

        for (int k = 0; k < numSegments; ++k)
        {
            for (int j = 0; j < n; ++j)
                delays1[j] = (int) ((float) base[(size_t) k] + offsets[j]);

            SK_AllpassBlock::processModulated (*(stage == 0 ? firsts : seconds)[k], v[k], delays1, n, 0.618f);
        }
    }

    __m128 toneState = _mm_setr_ps (tone[0].state, tone[1].state, tone[2].state, tone[3].state);
    __m128 bandState = _mm_setr_ps (bandHigh[0].state, bandHigh[1].state, bandHigh[2].state, bandHigh[3].state);
    const __m128 toneG = _mm_setr_ps (tone[0].g, tone[1].g, tone[2].g, tone[3].g);
    const __m128 bandG = _mm_setr_ps (bandHigh[0].g, bandHigh[1].g, bandHigh[2].g, bandHigh[3].g);

    alignas (16) float lanes[4 * ringChunk];
    transposeToLanes (v, lanes, n);

    if (fastFilters)
    {
        // the tone filters' input shaping does not depend on their state: it runs first
        alignas (16) float shaped[4 * ringChunk];

        for (int j = 0; j < n; ++j)
            _mm_store_ps (shaped + 4 * j, SK_FastSaturatingOnePoleLanes::tanh4 (_mm_load_ps (lanes + 4 * j)));

        // the recursions alone, their multiply-adds fused in the AVX2 clone
        alignas (16) float gains[2][numSegments], states[2][numSegments];
        _mm_store_ps (gains[0], toneG);
        _mm_store_ps (gains[1], bandG);
        _mm_store_ps (states[0], toneState);
        _mm_store_ps (states[1], bandState);
        // Leaves the band-limited chunk in shaped. With a nextLength above 0 it also fills
        // nextLowCut and advances lowCut.state, which process() counts on for the next chunk.
        SK_FastSaturatingOnePoleRuns::bandLimitsBeside (shaped, n, gains[0], states[0], gains[1], states[1],
                                                         nextShaped, nextLowCut, nextLength, lowCut.g, lowCut.state);
        std::copy (shaped, shaped + 4 * n, lanes);
        toneState = _mm_load_ps (states[0]);
        bandState = _mm_load_ps (states[1]);
    }
    else
    {
        // With the exact filters process() passes a nextLength of 0, so no low cut of a next chunk
        // is owed here.
        for (int j = 0; j < n; ++j)
        {
            const __m128 t = SK_SaturatingOnePoleLanes::processLowpass (_mm_load_ps (lanes + 4 * j), toneG, toneState);
            _mm_store_ps (lanes + 4 * j, _mm_sub_ps (t, SK_SaturatingOnePoleLanes::processLowpass (t, bandG, bandState)));
        }
    }

    transposeFromLanes (lanes, v, n);

    alignas (16) float ts[numSegments], bs[numSegments];
    _mm_store_ps (ts, toneState);
    _mm_store_ps (bs, bandState);

    for (int k = 0; k < numSegments; ++k)
    {
        auto& line = lines[(size_t) k];
        tone[(size_t) k].state = ts[k];
        bandHigh[(size_t) k].state = bs[k];

        float* const samples = line.buffer.data();
        const int size = line.size;
        int wi = line.writeIndex;
        float lastInput = line.lastInput;

        int j = 0;

        // a run that does not reach the buffer's end: four writes at a time
        if (wi >= 0 && wi + n <= size)
        {
            const __m128 unit = _mm_set1_ps (1.0f), nothing = _mm_setzero_ps();

            for (; j + 4 <= n; j += 4)
            {
                // Adding 1 and taking it off again rounds away what is too small to change 1: 1e-9
                // becomes 0. A dying tail so reaches zero instead of lingering as denormals. Both
                // steps have to be carried out as written for this to work.
                __m128 guarded = _mm_add_ps (_mm_load_ps (v[k] + j), unit);
                skKeepValue (guarded);
                const __m128 in = _mm_sub_ps (guarded, unit);
                // The product with 0 matches the per-sample write's feedback of 0. It is not
                // without effect, as 0 times an infinite or NaN read is NaN, so dropping it would
                // break the match of the bits.
                _mm_storeu_ps (samples + wi, _mm_add_ps (_mm_mul_ps (_mm_load_ps (o[k] + j), nothing), in));
                wi += 4;
                lastInput = _mm_cvtss_f32 (_mm_shuffle_ps (in, in, 3));
            }
        }

        // Takes the last one to three samples, or the whole run when it would cross the buffer's
        // end; writeAt hands back the next position.
        for (; j < n; ++j)
        {
            float guarded = v[k][j] + 1.0f;
            skKeepValue (guarded);
            lastInput = guarded - 1.0f;
            wi = SK_DelayLine::writeAt (samples, size, wi, o[k][j] * 0.0f + lastInput);
        }

        line.writeIndex = wi;
        line.lastInput = lastInput;
        line.lastOutput = o[k][n - 1];
    }

    // Has to come after the feeds were built, since they use the old carry for sample 0.
    ringSample = o[numSegments - 1][n - 1];

    alignas (16) float outL[ringChunk], outR[ringChunk];

    for (int j = 0; j < n; ++j)
    {
        outL[j] = 0.6f * o[0][j] + 0.3f * o[1][j] + o[2][j];
        outR[j] = 0.3f * o[0][j] + o[2][j] + 0.6f * o[3][j];
    }

    SK_BiquadFilterPair::process (midL, midR, outL, outR, n);

    // The first writes to left and right in this chunk. The mix needs the dry copies, and by now
    // process() has already taken the next chunk's input.
    for (int j = 0; j < n; ++j)
    {
        left[j] = outL[j] * wet + (1.0f - wet) * dry[0][j];
        right[j] = outR[j] * wet + (1.0f - wet) * dry[1][j];
    }
}
#endif

// A chunk whose modulation offset holds still, with every glide settled on
// its delay, runs each segment's all-pass on its own, four samples at a time.
// The four are checked before any runs, so either all take this form or none.
SK_SIMD_CLONES_EXACT [[gnu::flatten]] bool SK_HallReverb::runSettledAllpasses (SK_SimpleDelay* const* aps, float* const* rows, const int* base, const float* offsets, int n) noexcept
{
    if (n <= 0)
        return false;

    // One delay per segment is used for the whole chunk, so an offset that changes within it rules
    // this form out.
    for (int j = 1; j < n; ++j)
        if (offsets[j] != offsets[0])
            return false;

    int delays[numSegments];

    for (int k = 0; k < numSegments; ++k)
    {
        const auto& ap = *aps[k];
        delays[k] = (int) ((float) base[k] + offsets[0]);
        // Takes one glide step as a trial. If the result is exactly the same value, the glide will
        // not move during the chunk.
        const float next = ap.smoothedDelay * ap.smoothCoefficient + (float) delays[k] * ap.smoothComplement;

        // The delay must exceed the chunk so that reads stay ahead of writes, and must stay inside
        // the buffer, which has to match its stated length.
        if (! (next == ap.smoothedDelay && ap.smoothedDelay > (float) (n + 2) && ap.smoothedDelay < (float) (ap.length - 2)
               && ap.length == (int) ap.buffer.size() && ap.writeIndex >= 0 && ap.writeIndex < ap.length))
            return false;
    }

    for (int k = 0; k < numSegments; ++k)
    {
        // A refusal here would leave some segments processed and others not, so the checks above
        // must cover whatever this call demands.
        const bool done = SK_SettledAllpassBlock::process (*aps[k], rows[k], delays[k], n, 0.618f);
        jassert (done);
        juce::ignoreUnused (done);
    }

    return true;
}

// Does one sample of the ring: steps the glides, reads all lines, runs the all-passes, filters the
// four segments together and writes last. On true, o and ringSample are updated; on false, no
// state has changed and the caller must do the sample itself.
bool SK_HallReverb::processSegmentsAsLanes (float x, float g, float m1, float m2, float* o) noexcept
{
   #if defined(__SSE2__)
    float held[numSegments];
    float d[numSegments];
    bool readable = true;

    for (int n = 0; n < numSegments; ++n)
    {
        const auto k = (size_t) n;
        held[n] = lines[k].smoothedDelay;
        d[n] = lines[k].stepSmoothedDelay();
        readable = readable && skFloorGuard (d[n]) == d[n] && d[n] > 0.0001f;
    }

    if (! readable)
    {
        // The caller's loop steps the glides itself, so without this they would move twice in one
        // sample.
        for (int n = 0; n < numSegments; ++n)
            lines[(size_t) n].smoothedDelay = held[n];

        return false;
    }

    alignas (16) float a[numSegments];
    float p = ringSample;

    for (int n = 0; n < numSegments; ++n)
    {
        const auto k = (size_t) n;
        // The read does not depend on what this sample will write, so the next segment's feed is
        // known before any filter has run.
        o[n] = lines[k].readFractional (d[n]);

        float v = g * p + x;
        v = tankAllpasses[k][0].processAllpass (v, (int) ((float) allpass1Samples[k] + m1), 0.618f);
        a[n] = tankAllpasses[k][1].processAllpass (v, (int) ((float) allpass2Samples[k] + m2), 0.618f);
        p = o[n];
    }

    __m128 toneState = _mm_setr_ps (tone[0].state, tone[1].state, tone[2].state, tone[3].state);
    __m128 bandState = _mm_setr_ps (bandHigh[0].state, bandHigh[1].state, bandHigh[2].state, bandHigh[3].state);
    const __m128 toneG = _mm_setr_ps (tone[0].g, tone[1].g, tone[2].g, tone[3].g);
    const __m128 bandG = _mm_setr_ps (bandHigh[0].g, bandHigh[1].g, bandHigh[2].g, bandHigh[3].g);

    __m128 t, b;

    // The choice matches the chunk form's, so the filter states carry over when process() changes
    // between the two.
    if (fastFilters)
    {
        t = SK_FastSaturatingOnePoleLanes::processLowpass (_mm_load_ps (a), toneG, SK_FastSaturatingOnePoleLanes::reciprocalGains (toneG), toneState);
        b = _mm_sub_ps (t, SK_FastSaturatingOnePoleLanes::processLowpass (t, bandG, SK_FastSaturatingOnePoleLanes::reciprocalGains (bandG), bandState));
    }
    else
    {
        t = SK_SaturatingOnePoleLanes::processLowpass (_mm_load_ps (a), toneG, toneState);
        b = _mm_sub_ps (t, SK_SaturatingOnePoleLanes::processLowpass (t, bandG, bandState));
    }

    alignas (16) float ts[numSegments], bs[numSegments], out[numSegments];
    _mm_store_ps (ts, toneState);
    _mm_store_ps (bs, bandState);
    _mm_store_ps (out, b);

    for (int n = 0; n < numSegments; ++n)
    {
        auto& line = lines[(size_t) n];
        tone[(size_t) n].state = ts[n];
        bandHigh[(size_t) n].state = bs[n];

        float guarded = out[n] + 1.0f;
        skKeepValue (guarded);
        line.lastInput = guarded - 1.0f;
        line.lastOutput = o[n];
        // The writes come after all four reads and the shared filter step. The added product with
        // 0 is the same as in the chunk form.
        line.write (o[n] * 0.0f + line.lastInput);
    }

    ringSample = o[numSegments - 1];
    return true;
   #else
    juce::ignoreUnused (x, g, m1, m2, o);
    return false;
   #endif
}
