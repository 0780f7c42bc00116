#pragma once

#include "SK_DelayLine.h"
#include "SK_FloorGuard.h"
#include "SK_Denormals.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

// One modulated, damped feedback comb of the Room B reverb: delay line, a
// first-order all-pass and a damping low-pass inside the loop, and a smoothed
// modulation offset of the read position.
class SK_CombDelay
{
public:
    SK_CombDelay();

    // Sizes the line for 80 ms at fs (the longest comb plus modulation fits)
    // and sets the 20 Hz modulation smoothing.
    void setSampleRate (double fs);

    void setDelayMs (float ms) noexcept;

    // Loop gain for a 60 dB decay in decayMs * sizeFactor milliseconds.
    void setDecayTime (float decayMs, float sizeFactor) noexcept;

    // Loop gain for a 0.1 ms decay: practically no recirculation.
    void disableRecirculation() noexcept;

    void clear() noexcept;

    // One loop step; returns the all-pass output. damping is the low-pass
    // coefficient of this sample, frozen forces unity loop gain.
    inline float process (float in, float damping, bool frozen) noexcept
    {
        float out;
        const int target = modulationTarget;
        processBlock (&in, &damping, &frozen, &target, &out, 1);
        return out;
    }

    // numSamples loop steps with per-sample input, damping, freeze and
    // modulation target (the values process takes and modulationTarget);
    // the states stay in registers for the block.
    inline void processBlock (const float* in, const float* damping, const bool* frozen,
                              const int* targets, float* out, int numSamples) noexcept
    {
        constexpr float invalidLimit = skRunawayBoundFloat;

        float* const data = line.buffer.data();
        const int size = line.size;
        int writeIndex = line.writeIndex;
        float smoothedDelay = line.smoothedDelay;
        float targetDelay = line.targetDelay;
        const float delayCoefficient = line.smoothCoefficient;
        const float delayComplement = line.smoothComplement;
        float modulation = smoothedModulation;
        float targetFloat = modulationTargetFloat;
        float apIn = allpassInput, apOut = allpassOutput, damped = dampingState;
        const float depth = modulationDepth;
        const float base = (float) delaySamples;

        for (int k = 0; k < numSamples; ++k)
        {
            targetFloat = (float) targets[k];
            modulation = modulationCoefficient * modulation + modulationComplement * targetFloat;

            float offset = depth * modulation;
            if (offset <= invalidLimit) offset = 0.0f;

            targetDelay = offset + base;
            smoothedDelay = delayCoefficient * smoothedDelay + delayComplement * targetDelay;
            float d = smoothedDelay;
            if (d <= invalidLimit) d = 0.0f;

            const float y = SK_DelayLine::readFractionalAt (data, size, writeIndex, d);
            const float a = 0.6f * y + apIn - 0.6f * apOut;
            apIn = y;
            apOut = a;

            damped = (1.0f - damping[k]) * a + damping[k] * damped;

            const float g = frozen[k] ? 1.0f : feedbackGain;
            writeIndex = SK_DelayLine::writeAt (data, size, writeIndex, skFlushDenormal (g * damped + in[k]));
            out[k] = a;
        }

        if (numSamples > 0)
            modulationTarget = targets[numSamples - 1];

        line.writeIndex = writeIndex;
        line.smoothedDelay = smoothedDelay;
        line.targetDelay = targetDelay;
        smoothedModulation = modulation;
        modulationTargetFloat = targetFloat;
        allpassInput = apIn;
        allpassOutput = apOut;
        dampingState = damped;
    }

    // Four combs as the lanes of one vector, each lane bit for bit as its
    // comb's processBlock: in, targets and out hold four values per sample,
    // one per comb (in[4 k + l] is comb l's input at sample k).
    static void processBlock4 (SK_CombDelay* const combs[4], const float* in, const float* damping,
                               const bool* frozen, const int* targets, float* out, int numSamples) noexcept;

    // Three groups of four combs (combs[4 g + l] is lane l of group g, with
    // in[g], targets[g] and out[g] laid out as processBlock4's): the same bits
    // as processBlock4 on each group, the groups' loops run together where
    // they can.
    // Working space of the block forms below, too large for an audio thread's
    // stack: the owner keeps one (as a member) and hands it in.
    struct BlockScratch
    {
        static constexpr int maxSamples = 256;
        // Arrays read and written in step sit half a page apart: a whole
        // number of pages between them makes each load wait on the store
        // before it (the addresses' low bits alike).
        // processBlock4x3 (three groups)
        alignas (32) int position[3][maxSamples];
        alignas (32) float delayed[3][maxSamples][4];
        float gapWritten[512];
        alignas (32) float written[3][maxSamples][4];
        // processSteadyRowsWith / processSteadyRowsSummedWith (up to 16 combs)
        alignas (32) float rows[16][maxSamples + 16];
        alignas (32) float lanesA[4][maxSamples][4];
        float gapLanes[512];
        alignas (32) float lanesB[4][maxSamples][4];
    };

    static void processBlock4x3 (SK_CombDelay* const combs[12], const float* const in[3], const float* damping,
                                 const bool* frozen, const int* const targets[3], float* const out[3], int numSamples,
                                 BlockScratch& scratch) noexcept;

    // numCombs combs (a multiple of 4, at most 16) through a block in which
    // none is frozen or aimed at a modulation target other than 0 (the
    // caller's part) and none is modulated or has a moving delay (checked
    // here): in[c] and out[c] are comb c's input and output, one value per
    // sample. Each comb's reads and writes run along its line, the loop
    // recursions with the combs as lanes. The same bits as processBlock;
    // returns false, having changed nothing, where a comb does not qualify.
    static bool processSteadyRows (SK_CombDelay* const* combs, int numCombs, const float* const* in,
                                   const float* damping, float* const* out, int numSamples) noexcept;

    // processSteadyRows with a caller's work woven into the combs' loop:
    // carry = side.begin(), carry = side.step (k, carry) for k = 0 ..
    // numSamples - 1 in order, then side.finish (carry), after which the combs
    // take their inputs in[c]. The carried value stays in registers. Work that waits on a
    // long chain of its own (a recursion) then hides the combs' work. It is
    // compiled where it is used: call it from code compiled exactly
    // (SK_SIMD_CLONES_EXACT) for processSteadyRows's bits. Returns false,
    // having changed nothing and called nothing, where a comb does not qualify.
    template <typename Side>
    static bool processSteadyRowsWith (SK_CombDelay* const* combs, int numCombs, const float* const* in,
                                       const float* damping, float* const* out, int numSamples, Side& side,
                                       BlockScratch& scratch) noexcept;

    // processSteadyRowsWith with the outputs summed instead of kept: per
    // sample, s = the sum over groups g (combs 4 g .. 4 g + 3 as lanes) of
    // weights[g] times the group's outputs, added group by group; then
    // sumA[k] = s[0] + s[1] and sumB[k] = s[2] + s[3]. Each comb's state
    // takes the same bits as processSteadyRowsWith's.
    template <typename Side>
    static bool processSteadyRowsSummedWith (SK_CombDelay* const* combs, int numCombs, const float* const* in,
                                             const float* damping, const float (*weights)[4], float* sumA, float* sumB,
                                             int numSamples, Side& side, BlockScratch& scratch) noexcept;

    double sampleRate = 44100.0;
    float feedbackGain = 0.0f;
    float modulationDepth = 0.0f;
    float dampingState = 0.0f;
    float delayMs = 0.0f;
    int delaySamples = 0;
    int modulationTarget = 0;
    SK_DelayLine line;
    float allpassInput = 0.0f;
    float allpassOutput = 0.0f;
    float modulationCoefficient = 0.0f;
    float modulationComplement = 1.0f;
    float smoothedModulation = 0.0f;
    float modulationTargetFloat = 0.0f;
};

#if defined(__SSE2__)
namespace sk_comb_rows
{
constexpr int rowsMax = 256;

#define SK_COMB_ROWS_INLINE inline __attribute__ ((always_inline))

// Eight lanes as GCC vectors: AVX registers in the AVX2 clone, SSE pairs in
// the baseline one.
using RowFloats = float __attribute__ ((vector_size (32)));
using RowInts = int __attribute__ ((vector_size (32)));

SK_COMB_ROWS_INLINE bool qualifies (const SK_CombDelay& c, int numSamples) noexcept
{
    const auto& line = c.line;
    const float s = line.smoothedDelay;
    const float base = (float) c.delaySamples;

    // a still delay, a finite modulation state that a depth of 0 ignores,
    // and every read further back than the block is long
    return c.modulationDepth == 0.0f && std::abs (c.smoothedModulation) <= FLT_MAX
        && line.smoothCoefficient * s + line.smoothComplement * base == s
        && line.size > 0 && (size_t) line.size == line.buffer.size()
        && s >= (float) (numSamples + 4) && s <= (float) (line.size - 4)
        && line.writeIndex >= 0 && line.writeIndex <= line.size;
}

// groups of four combs, each of them still for a block this long
SK_COMB_ROWS_INLINE bool allQualify (SK_CombDelay* const* combs, int numCombs, int numSamples) noexcept
{
    if (numSamples <= 0 || numSamples > rowsMax || numCombs <= 0 || numCombs > 16 || numCombs % 4 != 0)
        return false;

    for (int c = 0; c < numCombs; ++c)
        if (! qualifies (*combs[c], numSamples))
            return false;

    return true;
}

SK_COMB_ROWS_INLINE bool allSet (const RowInts& mask) noexcept
{
    __m128i halves[2];
    std::memcpy (halves, &mask, sizeof (mask));
    return _mm_movemask_epi8 (_mm_and_si128 (halves[0], halves[1])) == 0xffff;
}

// SK_DelayLine::readFractionalAt (data, size, r, delay) for the eight write
// positions r of samples k .. k + 7, the block's positions running start,
// start + 1, ... size, 1, 2, ...: where the eight read indices run on one by
// one inside the line, two plain loads serve them.
SK_COMB_ROWS_INLINE void readEight (const float* data, int size, int start, float delay, float* y, int k) noexcept
{
    const RowInts steps = { 0, 1, 2, 3, 4, 5, 6, 7 };
    const RowInts sizeI = RowInts {} + size;
    const RowFloats sizeF = RowFloats {} + (float) size;
    const RowFloats zero = {};

    RowInts r = steps + (start + k);
    r = r > sizeI ? r - sizeI : r;

    RowFloats p = __builtin_convertvector (r, RowFloats) - delay;
    p = p >= sizeF ? p - sizeF : p;
    p = p < zero ? p + sizeF : p;

    const RowInts whole = __builtin_convertvector (p, RowInts);
    const RowFloats f = p - __builtin_convertvector (whole, RowFloats);
    const int first = whole[0];
    RowFloats older, newer;

    if (first >= 1 && first + 7 < size && allSet (whole == steps + first))
    {
        std::memcpy (&older, data + first - 1, sizeof (older));
        std::memcpy (&newer, data + first, sizeof (newer));
    }
    else
    {
        for (int j = 0; j < 8; ++j)
        {
            older[j] = data[skWrapIndex (whole[j] - 1, size)];
            newer[j] = data[skWrapIndex (whole[j], size)];
        }
    }

    const RowFloats v = (1.0f - f) * older + f * newer;
    std::memcpy (y + k, &v, sizeof (v));
}

// Where every read position the block computes (r - delay, and that plus
// the length) is a float without rounding, the positions run on one by one
// with one fraction: returns that and the first whole position.
SK_COMB_ROWS_INLINE bool exactReads (int size, int start, float delay, int& whole, float& fraction) noexcept
{
    if (! (size > 0 && size < (1 << 24) && delay > 0.0f && delay < (float) size))
        return false;

    const int bits = 32 - __builtin_clz ((unsigned int) size);

    // with 0 < delay < size and 0 <= r <= size, r - delay and r - delay + size
    // lie within +-2^bits, where a multiple of 2^-(24 - bits) is exact
    // (delay times that power of two is below 2^24, so an int holds it)
    const float scaled = delay * (float) (1 << (24 - bits));

    if (scaled != (float) (int) scaled)
        return false;

    float p = (float) start - delay;
    if (p >= (float) size) p -= (float) size;
    if (p < 0.0f)          p += (float) size;

    whole = (int) p;
    fraction = p - (float) whole;
    return whole >= 0 && whole < size;
}

// readEight where exactReads holds: the position of sample k is whole + k
// wrapped into the line, the fraction the same for all.
SK_COMB_ROWS_INLINE void readEightExact (const float* data, int size, int whole, float fraction, float* y, int k) noexcept
{
    int w = whole + k;
    w = w >= size ? w - size : w;

    if (w >= 1 && w + 7 < size)
    {
        RowFloats older, newer;
        std::memcpy (&older, data + w - 1, sizeof (older));
        std::memcpy (&newer, data + w, sizeof (newer));
        const RowFloats v = (1.0f - fraction) * older + fraction * newer;
        std::memcpy (y + k, &v, sizeof (v));
        return;
    }

    for (int j = 0; j < 8; ++j, w = w + 1 < size ? w + 1 : 0)
        y[k + j] = (1.0f - fraction) * data[w > 0 ? w - 1 : size - 1] + fraction * data[w];
}

// The loop writes of one comb: flush (gain * damped + in), stored along the
// line from the write position on; returns the next write position.
SK_COMB_ROWS_INLINE int writeRow (float* data, int size, int start, float gain, const float* damped, const float* in, int n) noexcept
{
    const int first = start >= size ? start - size : start;
    constexpr float guard = 0.1f;
    int k = 0;

    // no fast-math: (x + guard) - guard is never folded, in lanes as in skFlushDenormal
    const auto runTo = [&] (float* destination, int end)
    {
        const int runStart = k;

        for (; k + 8 <= end; k += 8)
        {
            RowFloats d, x;
            std::memcpy (&d, damped + k, sizeof (d));
            std::memcpy (&x, in + k, sizeof (x));
            const RowFloats t = (gain * d + x) + guard;
            const RowFloats w = t - guard;
            std::memcpy (destination + (k - runStart), &w, sizeof (w));
        }

        for (; k < end; ++k)
            destination[k - runStart] = skFlushDenormal (gain * damped[k] + in[k]);
    };

    const int firstRun = std::min (n, size - first);
    runTo (data + first, firstRun);
    runTo (data, n);

    const int last = n > firstRun ? n - firstRun - 1 : first + n - 1;
    return last + 1;
}

// Where the outputs are only summed (Summed): weights[g] scales group g's
// four lanes, and sums[0][k], sums[1][k] take lanes 0 + 1 and 2 + 3 of the
// groups' weighted sum; out is then not used.
struct LaneSums
{
    const float (*weights)[4] = nullptr;
    float* sums[2] = { nullptr, nullptr };
};

// rows[c]: the all-pass input state at 7, then comb c's delayed values
// (later its damped values); lanes: per sample, four combs' values side by
// side, the all-pass feed-forward sums (later the outputs) in lanesA. All
// three in the owner's scratch, restrict so that their stores keep the
// combs' fields in registers.
template <std::size_t G, typename Side, bool Summed>
SK_COMB_ROWS_INLINE void runIn (SK_CombDelay* const* combs, const float* const* in, const float* damping,
                                float* const* out, int numSamples, Side& side, const LaneSums& laneSums,
                                float (*__restrict rows)[rowsMax + 16], float (*__restrict lanesA)[rowsMax][4],
                                float (*__restrict lanesB)[rowsMax][4]) noexcept
{
    constexpr int numGroups = (int) G;
    constexpr int numCombs = 4 * numGroups;
    float lastDelayed[4 * G];
    const __m128 sixTenths = _mm_set1_ps (0.6f), one = _mm_set1_ps (1.0f);
    const int numChunks = (numSamples + 7) / 8;
    auto carry = side.begin();

    int firstWhole[4 * G];
    float fraction[4 * G];
    bool exact[4 * G];

    for (int c = 0; c < numCombs; ++c)
    {
        const auto& line = combs[c]->line;
        exact[c] = exactReads (line.size, line.writeIndex, line.smoothedDelay, firstWhole[c], fraction[c]);
    }

    const auto read = [&] (int c, int chunk)
    {
        const auto& line = combs[c]->line;

        if (exact[c])
            readEightExact (line.buffer.data(), line.size, firstWhole[c], fraction[c], rows[c] + 8, 8 * chunk);
        else
            readEight (line.buffer.data(), line.size, line.writeIndex, line.smoothedDelay, rows[c] + 8, 8 * chunk);
    };

    // 0.6 y + the previous y: the all-pass's feed-forward half, into lanes
    const auto feedForward = [&] (int g, int chunk)
    {
        for (int k = 8 * chunk; k < 8 * chunk + 8; k += 4)
        {
            __m128 u[4];

            for (int l = 0; l < 4; ++l)
            {
                const float* const y = rows[4 * g + l] + 8 + k;
                u[l] = _mm_add_ps (_mm_mul_ps (sixTenths, _mm_load_ps (y)), _mm_loadu_ps (y - 1));
            }

            _MM_TRANSPOSE4_PS (u[0], u[1], u[2], u[3]);

            for (int j = 0; j < 4; ++j)
                _mm_store_ps (lanesA[g][k + j], u[j]);
        }
    };

    __m128 weight[G];

    if constexpr (Summed)
        for (int g = 0; g < numGroups; ++g)
            weight[g] = _mm_loadu_ps (laneSums.weights[g]);

    // the weighted sums (in lanesA[0], which group 0's step has read) to sums
    const auto backSums = [&] (int chunk)
    {
        for (int k = 8 * chunk; k < 8 * chunk + 8; k += 4)
        {
            __m128 s[4];

            for (int j = 0; j < 4; ++j)
                s[j] = _mm_load_ps (lanesA[0][k + j]);

            _MM_TRANSPOSE4_PS (s[0], s[1], s[2], s[3]);
            const __m128 sums[2] = { _mm_add_ps (s[0], s[1]), _mm_add_ps (s[2], s[3]) };

            for (int half = 0; half < 2; ++half)
            {
                if (k + 4 <= numSamples)
                {
                    _mm_storeu_ps (laneSums.sums[half] + k, sums[half]);
                }
                else
                {
                    alignas (16) float tail[4];
                    _mm_store_ps (tail, sums[half]);

                    for (int j = 0; k + j < numSamples; ++j)
                        laneSums.sums[half][k + j] = tail[j];
                }
            }
        }
    };

    // back to rows: the outputs to out, the damped values over the delayed ones
    const auto back = [&] (int g, int chunk)
    {
        if constexpr (Summed)
        {
            if (g == 0)
                backSums (chunk);

            for (int k = 8 * chunk; k < 8 * chunk + 8; k += 4)
            {
                __m128 d[4];

                for (int j = 0; j < 4; ++j)
                    d[j] = _mm_load_ps (lanesB[g][k + j]);

                _MM_TRANSPOSE4_PS (d[0], d[1], d[2], d[3]);

                for (int l = 0; l < 4; ++l)
                    _mm_store_ps (rows[4 * g + l] + 8 + k, d[l]);
            }

            return;
        }

        for (int k = 8 * chunk; k < 8 * chunk + 8; k += 4)
        {
            __m128 a[4], d[4];

            for (int j = 0; j < 4; ++j)
            {
                a[j] = _mm_load_ps (lanesA[g][k + j]);
                d[j] = _mm_load_ps (lanesB[g][k + j]);
            }

            _MM_TRANSPOSE4_PS (a[0], a[1], a[2], a[3]);
            _MM_TRANSPOSE4_PS (d[0], d[1], d[2], d[3]);

            for (int l = 0; l < 4; ++l)
            {
                _mm_store_ps (rows[4 * g + l] + 8 + k, d[l]);

                if (k + 4 <= numSamples)
                {
                    _mm_storeu_ps (out[4 * g + l] + k, a[l]);
                }
                else
                {
                    alignas (16) float tail[4];
                    _mm_store_ps (tail, a[l]);

                    for (int j = 0; k + j < numSamples; ++j)
                        out[4 * g + l][k + j] = tail[j];
                }
            }
        }
    };

    for (int c = 0; c < numCombs; ++c)
    {
        rows[c][7] = combs[c]->allpassInput;
        read (c, 0);
    }

    for (int g = 0; g < numGroups; ++g)
    {
        feedForward (g, 0);

        for (int k = numSamples; k < 8 * numChunks; ++k)
            for (int l = 0; l < 4; ++l)
                lanesB[g][k][l] = 0.0f;
    }

    __m128 apOut[G], damped[G];

    for (int g = 0; g < numGroups; ++g)
    {
        const auto* const c = combs + 4 * g;
        apOut[g] = _mm_setr_ps (c[0]->allpassOutput, c[1]->allpassOutput, c[2]->allpassOutput, c[3]->allpassOutput);
        damped[g] = _mm_setr_ps (c[0]->dampingState, c[1]->dampingState, c[2]->dampingState, c[3]->dampingState);
    }

    // Sample by sample the side's step and the recursions; spread over each
    // chunk's eight samples, the next chunk's reads and feed-forward sums and
    // the previous chunk's way back to rows (whose rows the reads no longer need).
    for (int chunk = 0; chunk < numChunks; ++chunk)
    {
        for (int i = 0; i < 8; ++i)
        {
            const int k = 8 * chunk + i;

            if (k < numSamples)
            {
                carry = side.step (k, carry);

                const __m128 D = _mm_set1_ps (damping[k]);
                const __m128 undamped = _mm_sub_ps (one, D);

                __m128 sum = _mm_setzero_ps();

                for (int g = 0; g < numGroups; ++g)
                {
                    const __m128 a = _mm_sub_ps (_mm_load_ps (lanesA[g][k]), _mm_mul_ps (sixTenths, apOut[g]));
                    apOut[g] = a;
                    damped[g] = _mm_add_ps (_mm_mul_ps (undamped, a), _mm_mul_ps (D, damped[g]));
                    _mm_store_ps (lanesB[g][k], damped[g]);

                    if constexpr (Summed)
                        sum = g == 0 ? _mm_mul_ps (weight[g], a) : _mm_add_ps (sum, _mm_mul_ps (weight[g], a));
                    else
                        _mm_store_ps (lanesA[g][k], a);
                }

                if constexpr (Summed)
                    _mm_store_ps (lanesA[0][k], sum);
            }

            if (chunk + 1 < numChunks)
            {
                for (int c = i; c < numCombs; c += 8)
                    read (c, chunk + 1);

                if (i == 7)
                    for (int g = 0; g < numGroups; ++g)
                        feedForward (g, chunk + 1);
            }

            if (chunk > 0 && i < numGroups)
                back (i, chunk - 1);
        }
    }

    for (int c = 0; c < numCombs; ++c)
        lastDelayed[c] = rows[c][8 + numSamples - 1];

    for (int g = 0; g < numGroups; ++g)
        back (g, numChunks - 1);

    side.finish (carry);

    alignas (16) float finalOut[G][4], finalDamped[G][4];

    for (int g = 0; g < numGroups; ++g)
    {
        _mm_store_ps (finalOut[g], apOut[g]);
        _mm_store_ps (finalDamped[g], damped[g]);
    }

    for (int c = 0; c < numCombs; ++c)
    {
        auto& comb = *combs[c];
        auto& line = comb.line;
        line.writeIndex = writeRow (line.buffer.data(), line.size, line.writeIndex, comb.feedbackGain,
                                    rows[c] + 8, in[c], numSamples);
        line.targetDelay = (float) comb.delaySamples;

        // the modulation glide toward a target of 0
        float modulation = comb.smoothedModulation;

        if (modulation != 0.0f)
            for (int k = 0; k < numSamples; ++k)
                modulation = comb.modulationCoefficient * modulation + comb.modulationComplement * 0.0f;
        else
            modulation = 0.0f;

        comb.smoothedModulation = modulation;
        comb.modulationTargetFloat = 0.0f;
        comb.modulationTarget = 0;
        comb.allpassInput = lastDelayed[c];
        comb.allpassOutput = finalOut[c / 4][c % 4];
        comb.dampingState = finalDamped[c / 4][c % 4];
    }
}

template <std::size_t G, typename Side, bool Summed = false>
SK_COMB_ROWS_INLINE void run (SK_CombDelay* const* combs, const float* const* in, const float* damping,
                              float* const* out, int numSamples, Side& side, SK_CombDelay::BlockScratch& scratch,
                              const LaneSums& laneSums = {}) noexcept
{
    static_assert (G <= 4 && SK_CombDelay::BlockScratch::maxSamples == rowsMax);
    runIn<G, Side, Summed> (combs, in, damping, out, numSamples, side, laneSums, scratch.rows, scratch.lanesA, scratch.lanesB);
}
} // namespace sk_comb_rows

template <typename Side>
inline __attribute__ ((always_inline)) bool SK_CombDelay::processSteadyRowsWith (SK_CombDelay* const* combs, int numCombs, const float* const* in,
                                          const float* damping, float* const* out, int numSamples, Side& side,
                                          BlockScratch& scratch) noexcept
{
    if (! sk_comb_rows::allQualify (combs, numCombs, numSamples))
        return false;

    switch (numCombs / 4)
    {
        case 1: sk_comb_rows::run<1> (combs, in, damping, out, numSamples, side, scratch); break;
        case 2: sk_comb_rows::run<2> (combs, in, damping, out, numSamples, side, scratch); break;
        case 3: sk_comb_rows::run<3> (combs, in, damping, out, numSamples, side, scratch); break;
        default: sk_comb_rows::run<4> (combs, in, damping, out, numSamples, side, scratch); break;
    }

    return true;
}

template <typename Side>
inline __attribute__ ((always_inline)) bool SK_CombDelay::processSteadyRowsSummedWith (SK_CombDelay* const* combs, int numCombs,
                                                const float* const* in, const float* damping, const float (*weights)[4],
                                                float* sumA, float* sumB, int numSamples, Side& side,
                                                BlockScratch& scratch) noexcept
{
    if (! sk_comb_rows::allQualify (combs, numCombs, numSamples))
        return false;

    sk_comb_rows::LaneSums laneSums;
    laneSums.weights = weights;
    laneSums.sums[0] = sumA;
    laneSums.sums[1] = sumB;

    switch (numCombs / 4)
    {
        case 1: sk_comb_rows::run<1, Side, true> (combs, in, damping, nullptr, numSamples, side, scratch, laneSums); break;
        case 2: sk_comb_rows::run<2, Side, true> (combs, in, damping, nullptr, numSamples, side, scratch, laneSums); break;
        case 3: sk_comb_rows::run<3, Side, true> (combs, in, damping, nullptr, numSamples, side, scratch, laneSums); break;
        default: sk_comb_rows::run<4, Side, true> (combs, in, damping, nullptr, numSamples, side, scratch, laneSums); break;
    }

    return true;
}

#undef SK_COMB_ROWS_INLINE
#else
template <typename Side>
inline bool SK_CombDelay::processSteadyRowsWith (SK_CombDelay* const*, int, const float* const*, const float*, float* const*, int, Side&,
                                                 BlockScratch&) noexcept
{
    return false;
}

template <typename Side>
inline bool SK_CombDelay::processSteadyRowsSummedWith (SK_CombDelay* const*, int, const float* const*, const float*, const float (*)[4],
                                                       float*, float*, int, Side&, BlockScratch&) noexcept
{
    return false;
}
#endif
