/*
 * Turns an input block into a chord by feeding it to up to five parallel feedback combs, averaging
 * their outputs and blending the result with the dry signal. The setters and applyModulation only
 * move targets and notes; the smoothers advance as samples are processed. A block runs in three
 * stages: beginBlock prepares input and damping, the combs add into acc, and endBlock applies gain
 * and mix. processSample does the same one sample at a time, and processBlockPair runs two
 * resonators side by side in SIMD lanes when their combs allow it.
 */
#include "SK_ChordResonator.h"
#include "SK_Denormals.h"
#include "SK_SmootherSettled.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace
{
// NaN falls to lo.
float clampOrLow (float v, float lo, float hi) noexcept
{
    return v >= lo ? (v <= hi ? v : hi) : lo;
}
}

SK_ChordResonator::SK_ChordResonator()
{
    gainModulation.target = 1.0f;
    setSampleRate (rate);
}

void SK_ChordResonator::setSampleRate (double fs)
{
    // Zero, negative, infinite and NaN rates leave the previous setup untouched.
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    rate = fs;
    for (auto& comb : combs)
        comb.setSampleRate (fs);

    // The combs now stand on middle C, so the remembered tuning no longer holds. No reachable root
    // equals this minimum, which forces the retune below to set the notes again.
    retunedRoot = std::numeric_limits<int>::min();
    retune (rootNote, false);

    mix.setTime (0.01f, fs);
    for (auto* s : { &decayModulation, &gainModulation, &mixModulation })
        s->setTime (0.001f, fs);

    // Targets are kept, so mix climbs from 0 and the output starts close to the dry input.
    for (auto* s : { &mix, &decayModulation, &gainModulation, &mixModulation })
        s->value = 0.0f;
}

void SK_ChordResonator::restart (bool fromZero) noexcept
{
    for (auto& comb : combs)
        comb.restart (fromZero);

    // mix is left out on purpose of the reset: it keeps its current value whichever way the
    // modulations restart.
    for (auto* s : { &decayModulation, &gainModulation, &mixModulation })
        s->value = fromZero ? 0.0f : s->target;
}

void SK_ChordResonator::retune (int root, bool clampNotes) noexcept
{
    const auto& row = chordTable[(size_t) chordType];
    // Every block retunes for the tune modulation: mostly to the same notes.
    if (root == retunedRoot && clampNotes == retunedClamped && chordType == retunedType)
        return;

    retunedRoot = root;
    retunedClamped = clampNotes;
    retunedType = chordType;

    // Combs beyond combCount are tuned too; their table interval is 0, so they take the root.
    for (int k = 0; k < maxCombs; ++k)
    {
        // Root 120 with the row 4, 5, 10, 14 gives 120, 124, 125, 130, 134; clamped, the last two
        // both become 127.
        int note = root + (k == 0 ? 0 : row.intervals[(size_t) k - 1]);
        if (clampNotes)
            note = std::clamp (note, 0, 127);
        combs[(size_t) k].setNote (note);
    }
}

void SK_ChordResonator::setRootNote (int note) noexcept
{
    rootNote = std::clamp (note, 0, 127);
    retune (rootNote, false);
}

void SK_ChordResonator::setChordType (int row) noexcept
{
    // Rows run 0 to 10 and each count is at least 1, so the reciprocal is finite. combCount must
    // change together with inverseCount, or the average is scaled wrongly.
    chordType = std::clamp (row, 0, (int) chordTable.size() - 1);
    combCount = chordTable[(size_t) chordType].count;
    inverseCount = 1.0f / (float) combCount;
    retune (rootNote, false);
}

float SK_ChordResonator::gainForDb (float db) noexcept
{
    // -20 dB gives 0.1. A result of 0 does not mute the chord, since the gain is raised to minGain
    // when used.
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

void SK_ChordResonator::applyModulation (float decay, float tune, float gain, float mix_) noexcept
{
    // Zero is the neutral value for all four: no damping offset, no shift, 0 dB, no mix offset.
    decay = skFiniteOrZero (decay);
    tune = skFiniteOrZero (tune);
    gain = skFiniteOrZero (gain);
    mix_ = skFiniteOrZero (mix_);

    if (decayModulation.target != decay)
        decayModulation.target = decay;

    // beyond +-2 every note is clamped anyway; this keeps the cast defined
    const int shift = (int) (127.0f * std::clamp (tune, -2.0f, 2.0f));
    // The cast truncates toward zero: tune 0.1 gives 12.7, hence 12 semitones, and -0.1 gives -12.
    retune (rootNote + shift, true);

    // a huge gain would give an infinite target: the clamp on use bounds it;
    // the power only when the gain moved (bit for bit)
    if (std::memcmp (&gain, &lastGainModulation, sizeof (float)) != 0)
    {
        lastGainModulation = gain;
        gainModulationTarget = gainForDb (std::min (12.0f * gain, 100.0f));
    }

    gainModulation.target = gainModulationTarget;

    if (mixModulation.target != mix_)
        mixModulation.target = mix_;
}

float SK_ChordResonator::processSample (float x) noexcept
{
    x = skFiniteOrZero (x);

    // The offset adds to damping, so a positive decay modulation shortens the ring: base 0.2 plus
    // 0.3 gives 0.5.
    const float d = clampOrLow (decayModulation.tick() + dampingBase, 0.0f, 1.0f);

    float acc = 0.0f;
    for (int k = 0; k < combCount; ++k)
        acc += combs[(size_t) k].process (x, d) * inverseCount;

    const float g = clampOrLow (gainModulation.tick() * chordGain, minGain, maxGain);
    // The sum is clamped, not its parts: 0.8 plus 0.5 is fully wet.
    const float m = clampOrLow (mix.tick() + mixModulation.tick(), 0.0f, 1.0f);
    return g * acc * m + (1.0f - m) * x;
}

void SK_ChordResonator::beginBlock (const float* in, float* x, float* d, float* acc, int n) noexcept
{
    const bool decaySettled = skIsSettled (decayModulation);

    for (int j = 0; j < n; ++j)
    {
        // Copying the input first is what lets out overwrite in later.
        x[j] = skFiniteOrZero (in[j]);
        d[j] = clampOrLow ((decaySettled ? decayModulation.value : decayModulation.tick()) + dampingBase, 0.0f, 1.0f);
        acc[j] = 0.0f;
    }
}

void SK_ChordResonator::endBlock (const float* x, const float* acc, float* out, int n) noexcept
{
    // One moving smoother is enough to need the per-sample loop, since all three must tick once
    // per sample.
    if (skIsSettled (gainModulation) && skIsSettled (mix) && skIsSettled (mixModulation))
    {
        const float g = clampOrLow (gainModulation.value * chordGain, minGain, maxGain);
        const float m = clampOrLow (mix.value + mixModulation.value, 0.0f, 1.0f);

        for (int j = 0; j < n; ++j)
            out[j] = g * acc[j] * m + (1.0f - m) * x[j];

        return;
    }

    for (int j = 0; j < n; ++j)
    {
        const float g = clampOrLow (gainModulation.tick() * chordGain, minGain, maxGain);
        const float m = clampOrLow (mix.tick() + mixModulation.tick(), 0.0f, 1.0f);
        out[j] = g * acc[j] * m + (1.0f - m) * x[j];
    }
}

void SK_ChordResonator::processBlock (const float* in, float* out, int n) noexcept
{
    // The scratch arrays hold maxBlock samples and jassert checks only in debug builds, so callers
    // must split longer blocks.
    jassert (n <= maxBlock);
    float x[maxBlock], d[maxBlock], acc[maxBlock];

    beginBlock (in, x, d, acc, n);

    // The combs share only their input, so each runs the block on its own;
    // the sum keeps its order per sample.
    for (int k = 0; k < combCount; ++k)
        combs[(size_t) k].processBlock (x, d, acc, inverseCount, n);

    endBlock (x, acc, out, n);
}

bool SK_ChordResonator::combsRunAsLanes (int n) const noexcept
{
    // Four lanes per resonator: a five-comb chord takes the ordinary path.
    if (combCount > 4 || n > SK_ChordComb::maxChunk || n > maxBlock)
        return false;

    for (int k = 0; k < combCount; ++k)
        if (! combs[(size_t) k].readsClearOfBlock (n))
            return false;

    return true;
}

// outA must not overlap inB: the fallback at the end writes outA before it reads inB.
void SK_ChordResonator::processBlockPair (SK_ChordResonator& a, const float* inA, float* outA,
                                          SK_ChordResonator& b, const float* inB, float* outB, int n) noexcept
{
   #if defined(__SSE2__)
    if (n > 0 && a.combsRunAsLanes (n) && b.combsRunAsLanes (n))
    {
        SK_ChordResonator* const r[2] = { &a, &b };
        alignas (16) float x[2][maxBlock], d[2][maxBlock], acc[2][maxBlock];
        alignas (16) float y[2][4][maxBlock];
        // Interleaved by comb: sample j of comb k sits at 4 * j + k.
        alignas (16) float v[2][maxBlock * 4];
        __m128 lp[2], fb[2];

        a.beginBlock (inA, x[0], d[0], acc[0], n);
        b.beginBlock (inB, x[1], d[1], acc[1], n);

        for (int q = 0; q < 2; ++q)
        {
            alignas (16) float l[4] {}, f[4] {};

            for (int k = 0; k < 4; ++k)
            {
                if (k < r[q]->combCount)
                {
                    const auto& comb = r[q]->combs[(size_t) k];
                    comb.readBlock (y[q][k], n);
                    l[k] = comb.lowpass;
                    f[k] = comb.feedback;
                }
                else
                {
                    // Unused lanes need silence past n as well, because loads take four samples: n
                    // = 5 reads indices 0 to 7.
                    std::fill (y[q][k], y[q][k] + maxBlock, 0.0f);
                }
            }

            lp[q] = _mm_load_ps (l);
            fb[q] = _mm_load_ps (f);
        }

        // Each comb's step, one lane per comb: the damping low-pass, then the
        // value written, with the scalar step's operations. The reads come in
        // four samples at a time, turned from per comb to per sample.
        const __m128 one = _mm_set1_ps (1.0f), full = _mm_set1_ps (SK_ChordComb::fullDamping);
        // Adding and then subtracting 0.1 rounds tiny values away: 1e-12 vanishes in the sum and
        // comes back as 0, so a decaying loop reaches true zero.
        const __m128 guard = _mm_set1_ps (0.1f);

        for (int j0 = 0; j0 < n; j0 += 4)
        {
            __m128 in[2][4];

            for (int q = 0; q < 2; ++q)
            {
                for (int k = 0; k < 4; ++k)
                    in[q][k] = _mm_load_ps (y[q][k] + j0);

                _MM_TRANSPOSE4_PS (in[q][0], in[q][1], in[q][2], in[q][3]);
            }

            for (int i = 0; i < 4 && j0 + i < n; ++i)
            {
                const int j = j0 + i;

                for (int q = 0; q < 2; ++q)
                {
                    const __m128 damping = _mm_set1_ps (d[q][j]);
                    // With damping 0.25, a read of 0.8 and a state of 0.4, this gives 0.6 + 0.1 =
                    // 0.7.
                    const __m128 next = _mm_add_ps (_mm_mul_ps (_mm_sub_ps (one, damping), in[q][i]), _mm_mul_ps (damping, lp[q]));
                    // At full damping the formula would hold the old state and feed it back as a
                    // constant; the mask clears it instead.
                    lp[q] = _mm_and_ps (_mm_cmplt_ps (damping, full), next);
                    __m128 w = _mm_add_ps (_mm_add_ps (_mm_mul_ps (lp[q], fb[q]), _mm_set1_ps (x[q][j])), guard);
                    skKeepValue (w);
                    _mm_store_ps (v[q] + 4 * j, _mm_sub_ps (w, guard));
                }
            }
        }

        for (int q = 0; q < 2; ++q)
        {
            alignas (16) float l[4];
            _mm_store_ps (l, lp[q]);
            auto& res = *r[q];

            for (int k = 0; k < res.combCount; ++k)
            {
                // Writing waits until every read is done, which holds only because combsRunAsLanes
                // found the delays longer than the block.
                res.combs[(size_t) k].writeBlock (v[q] + k, 4, n, l[k]);

                // Adding comb by comb in index order keeps the float sum identical to
                // processSample's.
                for (int j = 0; j < n; ++j)
                    acc[q][j] += y[q][k][j] * res.inverseCount;
            }
        }

        a.endBlock (x[0], acc[0], outA, n);
        b.endBlock (x[1], acc[1], outB, n);
        return;
    }
   #endif

    a.processBlock (inA, outA, n);
    b.processBlock (inB, outB, n);
}
