/*
 * Runs recirculating comb filters, mostly four at a time with one comb per SIMD lane. Each sample
 * reads an interpolated value from the comb's ring buffer, sends it through a first-order all-pass
 * and a one-pole damping low-pass, and writes the damped value times the loop gain, plus the
 * input, back to the ring; the all-pass output is what the caller hears. Block calls first try a
 * steady path that does all reads, then the recursions, then all writes, and otherwise fall back
 * to a loop that goes sample by sample. Set the sample rate first, then the delay, then the decay
 * time, because each later setter computes from what the earlier ones stored.
 */
#include "SK_CombDelay.h"
#include "SK_SimdClones.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

SK_CombDelay::SK_CombDelay()
{
    line.size = 1323;   // 30 ms at 44.1 kHz until the owner sets the rate
    line.prepare();
    // One-pole coefficient for the delay glide with a 10 ms constant: exp (-6.2832 / 441) is about
    // 0.986, so each sample closes about 1.4 % of the remaining distance to the target delay.
    line.smoothCoefficient = std::exp (-6.2831855f / (0.010000001f * 44100.0f));
    line.smoothComplement = 1.0f - line.smoothCoefficient;
}

// Clears the all-pass, damping and modulation state, but leaves delaySamples and feedbackGain as
// computed for the former rate. Call setDelayMs and then setDecayTime after it.
void SK_CombDelay::setSampleRate (double fs)
{
    sampleRate = fs;
    line.prepare (fs, 80.0);

    // The modulation glide uses a 50 ms constant: at 44.1 kHz that is 2205 samples and a
    // coefficient of about 0.9972. The complement makes the two weights add up to one, so a
    // constant target is approached without a gain error.
    modulationCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi / (0.05 * fs));
    modulationComplement = 1.0f - modulationCoefficient;
    smoothedModulation = 0.0f;

    allpassInput = allpassOutput = dampingState = 0.0f;
}

void SK_CombDelay::setDelayMs (float ms) noexcept
{
    delayMs = ms;
    // The cast cuts off the fraction: 29.7 ms at 44.1 kHz is 1309.77 and becomes 1309 samples.
    // feedbackGain is not updated here, so a new delay needs a new setDecayTime to keep the same
    // decay time.
    delaySamples = (int) (delayMs * sampleRate * 0.001);
}

// Picks the loop gain that makes the recirculating signal fall by 60 dB over decayMs * sizeFactor.
// One pass lasts delaySamples, so the gain is 10^(-3 * delay / span). With 441 samples at 44.1 kHz
// and a span of one second this is 10^-0.03, about 0.933, and 100 passes multiply up to 0.001.
void SK_CombDelay::setDecayTime (float decayMs, float sizeFactor) noexcept
{
    const double span = (double) decayMs * (double) sizeFactor * sampleRate * 0.001;

    // a zero or negative span would mean no decay (or growth): keep the loop silent
    if (! (span > 0.0))
    {
        feedbackGain = 0.0f;
        return;
    }

    const float seconds = (float) (delaySamples / sampleRate);
    feedbackGain = (float) std::pow (10.0, (double) seconds * sampleRate * -3.0 / span);
}

void SK_CombDelay::disableRecirculation() noexcept
{
    // The same decay formula with a fixed span of 0.1 ms, 4.41 samples at 44.1 kHz. A delay of 441
    // samples gives 10^-300, which is 0 in float. This overwrites feedbackGain, so recirculation
    // returns only with another setDecayTime.
    feedbackGain = (float) std::pow (10.0, -3.0 * delaySamples / (sampleRate * 0.0001));
}

// Empties the signal state but keeps the delay, gain and rate settings. Since smoothedDelay
// restarts at 0, the delay glides up to its target again, and blocks take the general path until
// that glide has come to rest.
void SK_CombDelay::clear() noexcept
{
    line.clear();
    line.smoothedDelay = 0.0f;
    allpassInput = allpassOutput = dampingState = 0.0f;
    smoothedModulation = 0.0f;
}

#if defined(__SSE2__)
// processBlock4 for a block in which no lane's delay moves (no modulation
// depth, the glide at its fixed point) and every read lies further back than
// the block is long: the reads can then all come first, four samples of one
// comb at a time, and the writes last. The loop that remains holds only the
// all-pass and damping recursions. Same operations, same bits.
namespace
{
// Also the length of the working arrays. It has to stay a multiple of four, because the reads are
// padded up to the next multiple and would otherwise run past the arrays.
constexpr int steadyMaxSamples = 256;

// The steady steps are inlined into the entry points below, which are
// compiled for AVX2 as well (never fused: the same bits, VEX encodings).
#define SK_STEADY_INLINE inline __attribute__ ((always_inline))

// What four combs have in common for one steady block, plus each lane's fixed delay. The data
// pointers are borrowed from the delay lines and serve only while that block runs.
struct SteadyGroup
{
    float* data[4];
    int size = 0, start = 0;
    float delay[4];
    bool exactSteps[4];   // every read position below is exact in float
};

// Decides whether four combs qualify for the steady path and fills group for the later steps. It
// changes no comb, so after a false result the caller can still process the block the general way;
// group is then only partly filled.
SK_STEADY_INLINE bool steadyCheck (SK_CombDelay* const combs[4], int numSamples, SteadyGroup& group) noexcept
{
    if (numSamples > steadyMaxSamples || numSamples <= 0)
        return false;

    for (int l = 0; l < 4; ++l)
    {
        auto& c = *combs[l];
        // The delay counts as still when one more glide step returns exactly the same float. That
        // fixed point need not equal base, since rounding can swallow the last small steps, so
        // comparing s with base would be the wrong test.
        const float base = (float) c.delaySamples;
        const float s = c.line.smoothedDelay;

        if (l == 0)
        {
            group.size = c.line.size;
            group.start = c.line.writeIndex;
        }

        // one length and one write position for all, a still delay, a
        // finite modulation state that a depth of 0 ignores
        if (c.line.size != group.size || c.line.writeIndex != group.start || c.modulationDepth != 0.0f
            || ! (std::abs (c.smoothedModulation) <= FLT_MAX)
            || c.line.smoothCoefficient * s + c.line.smoothComplement * base != s)
            return false;

        // The lower bound keeps every read, including the up to three padded ones, behind the
        // first slot this block writes: 256 samples need a delay of at least 260. The upper bound
        // keeps the older neighbour clear of slots that sample-by-sample processing would already
        // have overwritten. A NaN delay fails too.
        if (! (s >= (float) (numSamples + 4) && s <= (float) (group.size - 4)))
            return false;

        group.data[l] = c.line.buffer.data();
        group.delay[l] = s;

        // s < 2^e has no bits below 2^(e - 24); every position the read
        // computes (r - s, wrapped by one length) is a multiple of that and
        // smaller than the length, so it is exact in float when the length
        // is at most 2^e. Four consecutive positions then share one fraction.
        int exponent = 0;
        // frexp gives the e with s < 2^e. A delay of 2500.25 gives 12, so lines up to 4096 samples
        // qualify; a delay of 1000 gives 10, so a line of 3500 does not and takes the slower tests
        // in steadyReads.
        std::frexp (s, &exponent);
        group.exactSteps[l] = exponent < 31 && (long long) group.size <= (1LL << exponent);
    }

    // A start equal to the length is valid: the index is advanced after each write and wrapped
    // only when next used, so size stands for slot 0.
    return group.start >= 0 && group.start <= group.size;
}

// The read position before each write, as SK_DelayLine::writeAt leaves it,
// and the delayed value of every sample.
SK_STEADY_INLINE void steadyReads (const SteadyGroup& group, int numSamples, int* position, float (*y)[4]) noexcept
{
    const int size = group.size;
    // Rounds up to whole groups of four, so 61 samples read 64. The extra values are computed but
    // never used by the recursions or the writes.
    const int padded = (numSamples + 3) & ~3;

    for (int k = 0, r = group.start; k < padded; ++k)
    {
        position[k] = r;
        // Positions run in 0..size and wrap one step late. With length 1000 and start 998 they are
        // 998, 999, 1000, 1, 2, where 1000 means slot 0. The late wrap matters because the
        // fractional read subtracts the delay from this raw value.
        r = (r >= size ? r - size : r) + 1;
    }

    const __m128 sizeF = _mm_set1_ps ((float) size);
    const __m128i sizeI = _mm_set1_epi32 (size), oneI = _mm_set1_epi32 (1), zeroI = _mm_setzero_si128();
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps (1.0f);
    const __m128i steps = _mm_setr_epi32 (0, 1, 2, 3);
    const __m128 stepsF = _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f);
    const auto select = [] (__m128 mask, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };

    for (int k = 0; k < padded; k += 4)
    {
        const __m128i r = _mm_load_si128 (reinterpret_cast<const __m128i*> (position + k));
        const __m128 rf = _mm_cvtepi32_ps (r);
        __m128 rows[4];

        for (int l = 0; l < 4; ++l)
        {
            float* const data = group.data[l];

            // Exact positions a sample apart that do not wrap: the first
            // sample's position, fraction and indices serve all four.
            if (group.exactSteps[l] && position[k + 3] == position[k] + 3)
            {
                // Example with length 1000, position 10 and delay 300.25: p is -290.25 and wraps
                // to 709.75, so the result is 0.25 * data[708] + 0.75 * data[709].
                float p = (float) position[k] - group.delay[l];
                p = p >= (float) size ? p - (float) size : p;
                p = p < 0.0f ? p + (float) size : p;
                const int whole = (int) p;

                // The older values start at whole - 1 and the newer ones end at whole + 3, so
                // these limits keep both unaligned loads inside the buffer.
                if (whole >= 1 && whole + 3 < size)
                {
                    const __m128 f = _mm_set1_ps (p - (float) whole);
                    rows[l] = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), _mm_loadu_ps (data + whole - 1)),
                                          _mm_mul_ps (f, _mm_loadu_ps (data + whole)));
                    continue;
                }
            }

            // SK_DelayLine::readFractionalAt for four samples of comb l
            __m128 p = _mm_sub_ps (rf, _mm_set1_ps (group.delay[l]));
            p = select (_mm_cmpge_ps (p, sizeF), _mm_sub_ps (p, sizeF), p);
            p = select (_mm_cmplt_ps (p, zero), _mm_add_ps (p, sizeF), p);

            // Positions exactly a sample apart (the differences are exact
            // once the first is at least 3) share the first one's fraction,
            // and their indices run on from its own.
            const float p0 = _mm_cvtss_f32 (p);

            if (p0 >= 3.0f && _mm_movemask_ps (_mm_cmpeq_ps (_mm_sub_ps (p, _mm_set1_ps (p0)), stepsF)) == 0xf)
            {
                const int first = (int) p0;

                if (first >= 1 && first + 3 < size)
                {
                    const __m128 f = _mm_set1_ps (p0 - (float) first);
                    rows[l] = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), _mm_loadu_ps (data + first - 1)),
                                          _mm_mul_ps (f, _mm_loadu_ps (data + first)));
                    continue;
                }
            }

            // Truncation equals rounding down here because p has been wrapped to be non-negative.
            const __m128i whole = _mm_cvttps_epi32 (p);
            const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (whole));
            // Adding the length to a tiny negative p can round to the length itself, for example
            // -0.000001 + 1000 gives 1000 in float. The newer index then wraps to 0. Likewise a
            // whole of 0 makes the older index -1, which wraps to size - 1.
            const __m128i newer = _mm_sub_epi32 (whole, _mm_and_si128 (_mm_cmpgt_epi32 (whole, _mm_sub_epi32 (sizeI, oneI)), sizeI));
            const __m128i olderRaw = _mm_sub_epi32 (whole, oneI);
            const __m128i older = _mm_add_epi32 (olderRaw, _mm_and_si128 (_mm_cmplt_epi32 (olderRaw, zeroI), sizeI));

            const int first = _mm_cvtsi128_si32 (newer);
            const __m128i run = _mm_add_epi32 (_mm_set1_epi32 (first), steps);
            // Lanes whose fractions differ can still have consecutive indices. Then two loads
            // fetch all eight values, while f stays separate for each lane. A wrap within the four
            // samples fails the test and gathers the values one by one.
            const bool contiguous = first >= 1 && first + 3 < size
                                 && _mm_movemask_epi8 (_mm_and_si128 (_mm_cmpeq_epi32 (newer, run),
                                                                      _mm_cmpeq_epi32 (older, _mm_sub_epi32 (run, oneI)))) == 0xffff;
            __m128 olderValue, newerValue;

            if (contiguous)
            {
                olderValue = _mm_loadu_ps (data + first - 1);
                newerValue = _mm_loadu_ps (data + first);
            }
            else
            {
                alignas (16) int i0[4], i1[4];
                _mm_store_si128 (reinterpret_cast<__m128i*> (i0), older);
                _mm_store_si128 (reinterpret_cast<__m128i*> (i1), newer);
                olderValue = _mm_setr_ps (data[i0[0]], data[i0[1]], data[i0[2]], data[i0[3]]);
                newerValue = _mm_setr_ps (data[i1[0]], data[i1[1]], data[i1[2]], data[i1[3]]);
            }

            rows[l] = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), olderValue), _mm_mul_ps (f, newerValue));
        }

        // Until here each row holds four samples of one comb. The transpose turns it into one
        // sample of four combs, the layout in which the recursions step through y.
        _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);

        for (int j = 0; j < 4; ++j)
            _mm_store_ps (y[k + j], rows[j]);
    }
}

// The recursions of G groups in one loop: their chains are independent, so
// one group's latency hides behind the others'.
template <std::size_t G>
SK_STEADY_INLINE void steadyRecursions (SK_CombDelay* const* const combs[G], const float* const in[G], const float* damping,
                       const bool* frozen, const int* const targets[G], float* const out[G],
                       float (* const y[G])[4], float (* const written[G])[4], int numSamples) noexcept
{
    // State is kept in registers, one lane per comb, and goes back to the combs only after the
    // last sample. A comb listed twice would lose one lane's updates.
    __m128 modulationCoefficient[G], modulationComplement[G], feedback[G], modulation[G], targetFloat[G], apIn[G], apOut[G], damped[G];

    for (std::size_t g = 0; g < G; ++g)
    {
        const auto lanes = [c = combs[g]] (auto member) { return _mm_setr_ps (member (*c[0]), member (*c[1]), member (*c[2]), member (*c[3])); };
        modulationCoefficient[g] = lanes ([] (const SK_CombDelay& c) { return c.modulationCoefficient; });
        modulationComplement[g] = lanes ([] (const SK_CombDelay& c) { return c.modulationComplement; });
        feedback[g] = lanes ([] (const SK_CombDelay& c) { return c.feedbackGain; });
        modulation[g] = lanes ([] (const SK_CombDelay& c) { return c.smoothedModulation; });
        targetFloat[g] = lanes ([] (const SK_CombDelay& c) { return c.modulationTargetFloat; });
        apIn[g] = lanes ([] (const SK_CombDelay& c) { return c.allpassInput; });
        apOut[g] = lanes ([] (const SK_CombDelay& c) { return c.allpassOutput; });
        damped[g] = lanes ([] (const SK_CombDelay& c) { return c.dampingState; });
    }

    const __m128 sixTenths = _mm_set1_ps (0.6f), guard = _mm_set1_ps (0.1f), one = _mm_set1_ps (1.0f);

    for (int k = 0; k < numSamples; ++k)
    {
        const __m128 D = _mm_set1_ps (damping[k]);
        const __m128 undamped = _mm_sub_ps (one, D);

        for (std::size_t g = 0; g < G; ++g)
        {
            // the modulation glide runs on for a depth raised later
            targetFloat[g] = _mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (targets[g] + 4 * k)));
            modulation[g] = _mm_add_ps (_mm_mul_ps (modulationCoefficient[g], modulation[g]), _mm_mul_ps (modulationComplement[g], targetFloat[g]));

            const __m128 yk = _mm_load_ps (y[g][k]);
            // First-order all-pass, a = 0.6 y + previous y - 0.6 * previous a. An impulse of 1
            // comes out as 0.6, 0.64, -0.384 and so on. Both old values are needed here, so they
            // are replaced only afterwards.
            const __m128 a = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (sixTenths, yk), apIn[g]), _mm_mul_ps (sixTenths, apOut[g]));
            apIn[g] = yk;
            apOut[g] = a;

            // Damping of 0 passes the all-pass output straight on, and 1 holds the old state. This
            // low-pass sits only in the loop, since the output takes a before it.
            damped[g] = _mm_add_ps (_mm_mul_ps (undamped, a), _mm_mul_ps (D, damped[g]));

            // A frozen sample swaps the decay gain for exactly one; the damping and the input
            // still act on what is written.
            const __m128 gain = frozen[k] ? one : feedback[g];
            // Adding 0.1 and taking it off again rounds very small values away: 1e-9 disappears in
            // the sum and leaves exactly 0, so a fading loop ends in silence and not in denormals.
            // The sum must really be formed in float; folding the two operations together would
            // undo this.
            __m128 t = _mm_add_ps (_mm_add_ps (_mm_mul_ps (gain, damped[g]), _mm_loadu_ps (in[g] + 4 * k)), guard);
            skKeepValue (t);
            _mm_store_ps (written[g][k], _mm_sub_ps (t, guard));
            _mm_storeu_ps (out[g] + 4 * k, a);
        }
    }

    for (std::size_t g = 0; g < G; ++g)
    {
        alignas (16) float state[5][4];
        _mm_store_ps (state[0], modulation[g]);
        _mm_store_ps (state[1], targetFloat[g]);
        _mm_store_ps (state[2], apIn[g]);
        _mm_store_ps (state[3], apOut[g]);
        _mm_store_ps (state[4], damped[g]);

        for (int l = 0; l < 4; ++l)
        {
            auto& c = *combs[g][l];
            // Leaves the fields as the general loop would. The modulation depth is 0, so the
            // target delay is just delaySamples, and smoothedDelay needs no store because it sits
            // at its fixed point.
            c.modulationTarget = targets[g][4 * (numSamples - 1) + l];
            c.line.targetDelay = (float) c.delaySamples;
            c.smoothedModulation = state[0][l];
            c.modulationTargetFloat = state[1][l];
            c.allpassInput = state[2][l];
            c.allpassOutput = state[3][l];
            c.dampingState = state[4][l];
        }
    }
}

// The writes, four samples of one comb at a time where they do not wrap.
SK_STEADY_INLINE void steadyWrites (SK_CombDelay* const combs[4], const SteadyGroup& group, const int* position,
                   const float (*written)[4], int numSamples) noexcept
{
    // Runs after all reads of the block, which is correct only because steadyCheck made sure that
    // no read needs a value written in the same block.
    const int size = group.size;
    float* const* const data = group.data;
    int k = 0;

    for (; k + 4 <= numSamples; k += 4)
    {
        __m128 rows[4] = { _mm_load_ps (written[k]), _mm_load_ps (written[k + 1]), _mm_load_ps (written[k + 2]), _mm_load_ps (written[k + 3]) };
        _MM_TRANSPOSE4_PS (rows[0], rows[1], rows[2], rows[3]);

        const int first = position[k] >= size ? position[k] - size : position[k];

        // With length 1000, a run starting at slot 996 ends at 999 and is stored whole. One
        // starting at 997 would need slot 0 as its fourth and is written value by value.
        if (first + 3 < size)
        {
            for (int l = 0; l < 4; ++l)
                _mm_storeu_ps (data[l] + first, rows[l]);
        }
        else
        {
            for (int j = 0; j < 4; ++j)
            {
                const int index = position[k + j] >= size ? position[k + j] - size : position[k + j];

                for (int l = 0; l < 4; ++l)
                    data[l][index] = written[k + j][l];
            }
        }
    }

    // Only the real samples are written. The padded positions beyond numSamples must not reach the
    // buffer, where they would overwrite delayed signal that is still to be read.
    for (; k < numSamples; ++k)
    {
        const int index = position[k] >= size ? position[k] - size : position[k];

        for (int l = 0; l < 4; ++l)
            data[l][index] = written[k][l];
    }

    const int last = position[numSamples - 1];
    // One past the last slot written and possibly equal to size, the same convention the general
    // loop leaves behind.
    const int end = (last >= size ? last - size : last) + 1;

    for (int l = 0; l < 4; ++l)
        combs[l]->line.writeIndex = end;
}

// position, y and written: G groups' worth of the caller's working space
template <std::size_t G>
SK_STEADY_INLINE bool processBlocksSteady (SK_CombDelay* const* const combs[G], const float* const in[G], const float* damping,
                          const bool* frozen, const int* const targets[G], float* const out[G], int numSamples,
                          int (*__restrict position)[steadyMaxSamples], float (*__restrict y)[steadyMaxSamples][4],
                          float (*__restrict written)[steadyMaxSamples][4]) noexcept
{
    SteadyGroup groups[G];

    // All groups are checked before anything is changed. One failing group rejects the whole call
    // with every comb untouched, so the caller can start over on the fallback.
    for (std::size_t g = 0; g < G; ++g)
        if (! steadyCheck (combs[g], numSamples, groups[g]))
            return false;

    float (*yp[G])[4];
    float (*wp[G])[4];

    for (std::size_t g = 0; g < G; ++g)
    {
        steadyReads (groups[g], numSamples, position[g], y[g]);
        yp[g] = y[g];
        wp[g] = written[g];
    }

    steadyRecursions<G> (combs, in, damping, frozen, targets, out, yp, wp, numSamples);

    for (std::size_t g = 0; g < G; ++g)
        steadyWrites (combs[g], groups[g], position[g], written[g], numSamples);

    return true;
}
} // namespace

SK_SIMD_CLONES_EXACT
static bool processBlock4Steady (SK_CombDelay* const combs[4], const float* in, const float* damping,
                                 const bool* frozen, const int* targets, float* out, int numSamples) noexcept
{
    SK_CombDelay* const* const groups[1] = { combs };
    const float* const ins[1] = { in };
    const int* const targetSets[1] = { targets };
    float* const outs[1] = { out };
    // The aligned loads and stores of the steady steps need 16-byte alignment. One group takes
    // about 9 KB of stack here.
    alignas (16) int position[1][steadyMaxSamples];
    alignas (16) float y[1][steadyMaxSamples][4], written[1][steadyMaxSamples][4];
    return processBlocksSteady<1> (groups, ins, damping, frozen, targetSets, outs, numSamples, position, y, written);
}
#endif

// Processes four different combs. in, targets and out are interleaved, with lane l of sample k at
// 4 * k + l, while damping and frozen hold one value per sample shared by all lanes.
void SK_CombDelay::processBlock4 (SK_CombDelay* const combs[4], const float* in, const float* damping,
                                  const bool* frozen, const int* targets, float* out, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

   #if defined(__SSE2__)
    if (processBlock4Steady (combs, in, damping, frozen, targets, out, numSamples))
        return;

    // The scalar step's operations, lane by lane: no fused multiply-add, and
    // each branch of the scalar form becomes an exact select. The read and
    // write positions are wrapped as vectors; a lane whose position is ever
    // more than one length out takes the scalar wrap for that sample.
    const auto lanes = [&combs] (auto member) { return _mm_setr_ps (member (*combs[0]), member (*combs[1]), member (*combs[2]), member (*combs[3])); };
    const auto select = [] (__m128 mask, __m128 a, __m128 b) { return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b)); };

    // Unlike in the steady path, each lane may have its own length and write position, so every
    // index below is formed per lane.
    float* data[4];
    int size[4];
    alignas (16) int writeIndex[4];

    for (int l = 0; l < 4; ++l)
    {
        data[l] = combs[l]->line.buffer.data();
        size[l] = combs[l]->line.size;
        writeIndex[l] = combs[l]->line.writeIndex;
    }

    const __m128 modulationCoefficient = lanes ([] (const SK_CombDelay& c) { return c.modulationCoefficient; });
    const __m128 modulationComplement = lanes ([] (const SK_CombDelay& c) { return c.modulationComplement; });
    const __m128 depth = lanes ([] (const SK_CombDelay& c) { return c.modulationDepth; });
    const __m128 base = lanes ([] (const SK_CombDelay& c) { return (float) c.delaySamples; });
    const __m128 delayCoefficient = lanes ([] (const SK_CombDelay& c) { return c.line.smoothCoefficient; });
    const __m128 delayComplement = lanes ([] (const SK_CombDelay& c) { return c.line.smoothComplement; });
    const __m128 feedback = lanes ([] (const SK_CombDelay& c) { return c.feedbackGain; });
    const __m128i sizeI = _mm_setr_epi32 (size[0], size[1], size[2], size[3]);
    const __m128 sizeF = _mm_cvtepi32_ps (sizeI);

    __m128 modulation = lanes ([] (const SK_CombDelay& c) { return c.smoothedModulation; });
    __m128 targetFloat = lanes ([] (const SK_CombDelay& c) { return c.modulationTargetFloat; });
    __m128 smoothedDelay = lanes ([] (const SK_CombDelay& c) { return c.line.smoothedDelay; });
    __m128 targetDelay = lanes ([] (const SK_CombDelay& c) { return c.line.targetDelay; });
    __m128 apIn = lanes ([] (const SK_CombDelay& c) { return c.allpassInput; });
    __m128 apOut = lanes ([] (const SK_CombDelay& c) { return c.allpassOutput; });
    __m128 damped = lanes ([] (const SK_CombDelay& c) { return c.dampingState; });
    __m128i w = _mm_load_si128 (reinterpret_cast<const __m128i*> (writeIndex));

    const __m128 invalidLimit = _mm_set1_ps (skRunawayBoundFloat);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 sixTenths = _mm_set1_ps (0.6f);
    const __m128 largest = _mm_set1_ps (FLT_MAX);
    const __m128 guard = _mm_set1_ps (0.1f);
    const __m128i oneI = _mm_set1_epi32 (1), zeroI = _mm_setzero_si128();

    // Goes one sample at a time because a short or moving delay may read a slot written only a
    // sample earlier.
    for (int k = 0; k < numSamples; ++k)
    {
        targetFloat = _mm_cvtepi32_ps (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (targets + 4 * k)));
        modulation = _mm_add_ps (_mm_mul_ps (modulationCoefficient, modulation), _mm_mul_ps (modulationComplement, targetFloat));

        __m128 offset = _mm_mul_ps (depth, modulation);
        // Offsets at or below the bound are cleared to 0 by masking out their bits. A NaN compares
        // false and passes this step; the range test on d deals with it before it can become an
        // index.
        offset = _mm_andnot_ps (_mm_cmple_ps (offset, invalidLimit), offset);

        targetDelay = _mm_add_ps (offset, base);
        smoothedDelay = _mm_add_ps (_mm_mul_ps (delayCoefficient, smoothedDelay), _mm_mul_ps (delayComplement, targetDelay));
        // Only the copy used for reading is masked; smoothedDelay itself glides on and is stored
        // back unmasked.
        __m128 d = _mm_andnot_ps (_mm_cmple_ps (smoothedDelay, invalidLimit), smoothedDelay);

        // SK_DelayLine::readFractionalAt
        d = _mm_and_ps (_mm_and_ps (_mm_cmpge_ps (d, zero), _mm_cmple_ps (d, largest)), d);
        __m128 p = _mm_sub_ps (_mm_cvtepi32_ps (w), d);
        p = select (_mm_cmpge_ps (p, sizeF), _mm_sub_ps (p, sizeF), p);
        p = select (_mm_cmplt_ps (p, zero), _mm_add_ps (p, sizeF), p);

        const __m128i whole = _mm_cvttps_epi32 (p);
        const __m128 f = _mm_sub_ps (p, _mm_cvtepi32_ps (whole));

        // whole and the write index in [0, size]: one compare wraps them
        const __m128i outside = _mm_or_si128 (_mm_or_si128 (_mm_cmplt_epi32 (whole, zeroI), _mm_cmpgt_epi32 (whole, sizeI)),
                                              _mm_or_si128 (_mm_cmplt_epi32 (w, zeroI), _mm_cmpgt_epi32 (w, sizeI)));
        const __m128i newer = _mm_sub_epi32 (whole, _mm_and_si128 (_mm_cmpgt_epi32 (whole, _mm_sub_epi32 (sizeI, oneI)), sizeI));
        const __m128i olderRaw = _mm_sub_epi32 (whole, oneI);
        const __m128i older = _mm_add_epi32 (olderRaw, _mm_and_si128 (_mm_cmplt_epi32 (olderRaw, zeroI), sizeI));
        const __m128i written = _mm_sub_epi32 (w, _mm_and_si128 (_mm_cmpgt_epi32 (w, _mm_sub_epi32 (sizeI, oneI)), sizeI));

        alignas (16) int i0[4], i1[4], wi[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (i0), older);
        _mm_store_si128 (reinterpret_cast<__m128i*> (i1), newer);
        _mm_store_si128 (reinterpret_cast<__m128i*> (wi), written);

        // Reached when a delay exceeds the line by more than one length. With length 1000, write
        // index 10 and delay 2500, p is -2490, and one added length still leaves -1490, so a full
        // modulo is needed.
        if (_mm_movemask_epi8 (outside) != 0)
        {
            alignas (16) int rawWhole[4], rawWrite[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (rawWhole), whole);
            _mm_store_si128 (reinterpret_cast<__m128i*> (rawWrite), w);

            for (int l = 0; l < 4; ++l)
            {
                i0[l] = skWrapIndex (rawWhole[l] - 1, size[l]);
                i1[l] = skWrapIndex (rawWhole[l], size[l]);
                const int index = rawWrite[l];
                // C++ remainders keep the sign of the index, hence the added length: -3 with
                // length 1000 gives -3, then 997. An index of 2003 gives 3, then 1003, then 3.
                wi[l] = (index >= size[l] || index < 0) ? ((index % size[l]) + size[l]) % size[l] : index;
            }
        }

        // Reading comes before this sample's write, so a delay of 0 returns what the slot held one
        // full lap earlier, not the value about to be stored.
        const __m128 olderValue = _mm_setr_ps (data[0][i0[0]], data[1][i0[1]], data[2][i0[2]], data[3][i0[3]]);
        const __m128 newerValue = _mm_setr_ps (data[0][i1[0]], data[1][i1[1]], data[2][i1[2]], data[3][i1[3]]);
        const __m128 y = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, f), olderValue), _mm_mul_ps (f, newerValue));

        const __m128 a = _mm_sub_ps (_mm_add_ps (_mm_mul_ps (sixTenths, y), apIn), _mm_mul_ps (sixTenths, apOut));
        apIn = y;
        apOut = a;

        const __m128 D = _mm_set1_ps (damping[k]);
        damped = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, D), a), _mm_mul_ps (D, damped));

        const __m128 g = frozen[k] ? one : feedback;
        __m128 t = _mm_add_ps (_mm_add_ps (_mm_mul_ps (g, damped), _mm_loadu_ps (in + 4 * k)), guard);
        skKeepValue (t);
        const __m128 result = _mm_sub_ps (t, guard);

        alignas (16) float wr[4];
        _mm_store_ps (wr, result);
        data[0][wi[0]] = wr[0];
        data[1][wi[1]] = wr[1];
        data[2][wi[2]] = wr[2];
        data[3][wi[3]] = wr[3];
        _mm_storeu_ps (out + 4 * k, a);

        // Counts on from the wrapped index, so after the first sample w stays within 1..size even
        // if the stored write index started outside.
        w = _mm_add_epi32 (_mm_load_si128 (reinterpret_cast<const __m128i*> (wi)), oneI);
    }

    _mm_store_si128 (reinterpret_cast<__m128i*> (writeIndex), w);

    alignas (16) float state[7][4];
    _mm_store_ps (state[0], modulation);
    _mm_store_ps (state[1], targetFloat);
    _mm_store_ps (state[2], smoothedDelay);
    _mm_store_ps (state[3], targetDelay);
    _mm_store_ps (state[4], apIn);
    _mm_store_ps (state[5], apOut);
    _mm_store_ps (state[6], damped);

    for (int l = 0; l < 4; ++l)
    {
        auto& c = *combs[l];
        c.modulationTarget = targets[4 * (numSamples - 1) + l];
        c.line.writeIndex = writeIndex[l];
        c.smoothedModulation = state[0][l];
        c.modulationTargetFloat = state[1][l];
        c.line.smoothedDelay = state[2][l];
        c.line.targetDelay = state[3][l];
        c.allpassInput = state[4][l];
        c.allpassOutput = state[5][l];
        c.dampingState = state[6][l];
    }
   #else
    // Without SSE2 each comb runs through the scalar processBlock on de-interleaved copies. Blocks
    // are cut into pieces that fit the small stack arrays, so 150 samples run as 64, 64 and 22.
    // Each comb keeps its own state between pieces, which makes the cuts inaudible.
    constexpr int chunk = 64;
    float laneIn[chunk], laneOut[chunk];
    int laneTargets[chunk];

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);

        for (int l = 0; l < 4; ++l)
        {
            for (int k = 0; k < n; ++k)
            {
                laneIn[k] = in[4 * (start + k) + l];
                laneTargets[k] = targets[4 * (start + k) + l];
            }

            combs[l]->processBlock (laneIn, damping + start, frozen + start, laneTargets, laneOut, n);

            for (int k = 0; k < n; ++k)
                out[4 * (start + k) + l] = laneOut[k];
        }
    }
   #endif
}

#if defined(__SSE2__)
// Runs twelve combs as three groups of four in one loop, working in the caller's scratch, whose
// contents are overwritten. Three groups need about 27 KB, three times what the four-comb version
// puts on the stack.
SK_SIMD_CLONES_EXACT
static bool processBlock4x3Steady (SK_CombDelay* const combs[12], const float* const in[3], const float* damping,
                                   const bool* frozen, const int* const targets[3], float* const out[3], int numSamples,
                                   SK_CombDelay::BlockScratch& scratch) noexcept
{
    // The steady steps index the scratch up to steadyMaxSamples, so a shorter scratch would be
    // overrun.
    static_assert (SK_CombDelay::BlockScratch::maxSamples == steadyMaxSamples);
    SK_CombDelay* const* const groups[3] = { combs, combs + 4, combs + 8 };
    return processBlocksSteady<3> (groups, in, damping, frozen, targets, out, numSamples,
                                   scratch.position, scratch.delayed, scratch.written);
}
#endif

void SK_CombDelay::processBlock4x3 (SK_CombDelay* const combs[12], const float* const in[3], const float* damping,
                                    const bool* frozen, const int* const targets[3], float* const out[3], int numSamples,
                                    BlockScratch& scratch) noexcept
{
   #if defined(__SSE2__)
    if (processBlock4x3Steady (combs, in, damping, frozen, targets, out, numSamples, scratch))
        return;
   #else
    juce::ignoreUnused (scratch);
   #endif

    // The joint attempt is all or nothing, but here each group gets its own chance: processBlock4
    // tries the steady path again, so one comb with a moving delay slows down only its own group.
    for (int g = 0; g < 3; ++g)
        processBlock4 (combs + 4 * g, in[g], damping, frozen, targets[g], out[g], numSamples);
}

#if defined(__SSE2__)
namespace
{
// Fills the side-work parameter of processSteadyRowsWith with calls that do nothing; the carry
// starts at 0 and passes through step unchanged.
struct NoSideWork
{
    int begin() noexcept { return 0; }
    int step (int, int carry) noexcept { return carry; }
    void finish (int) noexcept {}
};

SK_SIMD_CLONES_EXACT
bool steadyRows (SK_CombDelay* const* combs, int numCombs, const float* const* in, const float* damping,
                 float* const* out, int numSamples) noexcept
{
    // off the audio thread's paths (the reverbs hand in their own scratch)
    NoSideWork none;
    SK_CombDelay::BlockScratch scratch;
    return SK_CombDelay::processSteadyRowsWith (combs, numCombs, in, damping, out, numSamples, none, scratch);
}
}
#endif

// The result must be checked: without SSE2 this returns false with no output written and no comb
// advanced, and the caller then has to process the rows another way.
bool SK_CombDelay::processSteadyRows (SK_CombDelay* const* combs, int numCombs, const float* const* in,
                                      const float* damping, float* const* out, int numSamples) noexcept
{
   #if defined(__SSE2__)
    return steadyRows (combs, numCombs, in, damping, out, numSamples);
   #else
    juce::ignoreUnused (combs, numCombs, in, damping, out, numSamples);
    return false;
   #endif
}
