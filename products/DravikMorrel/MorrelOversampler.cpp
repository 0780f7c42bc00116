/*
 * Resamples two channels by 4x and back with SSE, in two half-band stages of 2x each. One vector
 * holds both channels and both polyphase paths: lanes 0 and 1 are a and b of the direct path,
 * lanes 2 and 3 those of the delayed path. processUp() fills middle, then high; processDown()
 * reads high and goes back through middle. prepare() must come first with the largest block size,
 * and filter states carry over between blocks until reset().
 */
#include "MorrelOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <utility>

namespace
{
using V = __m128;

inline V pairOf (float a, float b) noexcept   { return _mm_setr_ps (a, b, a, b); }

// The all-pass section of the polyphase paths, with its roundings.
inline V allpass (V input, V alpha, V& state) noexcept
{
    // The state update needs the new output, so the order matters. With alpha 0.5, state 0 and
    // input 1 the output is 0.5 and the state 0.75; a following input of 0 gives 0.75 and leaves
    // -0.375.
    const V output = _mm_add_ps (_mm_mul_ps (alpha, input), state);
    state = _mm_sub_ps (input, _mm_mul_ps (alpha, output));
    return output;
}
}

//==============================================================================
void MorrelOversampler::Chain::set (const float* c, int count) noexcept
{
    // c holds the direct path's coefficients first, then the delayed path's. For count = 5,
    // delayed is 2 and direct 3: c[0] and c[1] share vectors with c[3] and c[4], and c[2] becomes
    // the extra section.
    const int delayed = count / 2;
    const int direct = count - delayed;
    jassert (direct <= maxSteps);
    steps = delayed;
    extra = direct > delayed;

    for (int k = 0; k < delayed; ++k)
        alpha[k] = _mm_setr_ps (c[k], c[k], c[direct + k], c[direct + k]);

    // The extra section belongs to the direct path alone. The zeros fill the delayed lanes, whose
    // result here is not used.
    if (extra)
        alpha[delayed] = _mm_setr_ps (c[delayed], c[delayed], 0.0f, 0.0f);

    clear();
}

void MorrelOversampler::Chain::clear() noexcept
{
    std::fill (std::begin (state), std::end (state), _mm_setzero_ps());
}

// JUCE's snap to zero of the filter states after each block.
void MorrelOversampler::Chain::snap() noexcept
{
    const V limit = _mm_set1_ps (1.0e-8f);
    const V minusLimit = _mm_set1_ps (-1.0e-8f);

    for (int k = 0; k < steps + (extra ? 1 : 0); ++k)
    {
        // The mask keeps states beyond either limit: 2e-8 stays, while 5e-9 becomes 0. A NaN fails
        // both comparisons and is cleared too.
        const V keep = _mm_or_ps (_mm_cmplt_ps (state[k], minusLimit), _mm_cmpgt_ps (state[k], limit));
        state[k] = _mm_and_ps (state[k], keep);
    }
}

//==============================================================================
void MorrelOversampler::Stage::design (float widthUp, float dBUp, float widthDown, float dBDown)
{
    auto coefficientsOf = [] (float width, float dB)
    {
        auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (width, dB);
        std::vector<float> c;

        for (auto i = 0; i < structure.directPath.size(); ++i)
            c.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);

        // Starts at 1 because JUCE puts a pure one-sample delay first in this path. Here that
        // delay is the odd output position going up and the delay member going down.
        for (auto i = 1; i < structure.delayedPath.size(); ++i)
            c.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

        return c;
    };

    const auto cu = coefficientsOf (widthUp, dBUp);
    const auto cd = coefficientsOf (widthDown, dBDown);
    up.set (cu.data(), (int) cu.size());
    down.set (cd.data(), (int) cd.size());
    delay = _mm_setzero_ps();
}

// The chains with their step count fixed at compile time: the states stay
// in registers across a block (a count known only at run time keeps them in
// memory, one store and load per step and sample).
namespace
{
template <int Steps, bool Extra>
void upChain (V* alpha, V* state, const float* a, const float* b, float* outA, float* outB, int n) noexcept
{
    constexpr size_t total = (size_t) Steps + (Extra ? 1 : 0);
    V k[total], s[total];

    for (size_t j = 0; j < total; ++j)
    {
        k[j] = alpha[j];
        s[j] = state[j];
    }

    for (int i = 0; i < n; ++i)
    {
        // Gives a, b, 0, 0; the next line copies the low half up, so both paths receive the same
        // input sample.
        V x = _mm_unpacklo_ps (_mm_load_ss (a + i), _mm_load_ss (b + i));
        x = _mm_movelh_ps (x, x);

        for (int j = 0; j < Steps; ++j)
            x = allpass (x, k[j], s[j]);

        // Taken before the extra section: an alpha of 0 outputs the previous input, so running
        // these lanes through it would delay them by one more sample.
        const V delayed = x;

        if constexpr (Extra)
            x = allpass (x, k[Steps], s[Steps]);

        // Lanes: a and b of the direct path, then of the delayed one; a's
        // two outputs to outA, b's to outB.
        const V y = _mm_shuffle_ps (x, delayed, _MM_SHUFFLE (3, 2, 1, 0));
        // Reorders a-direct, b-direct, a-delayed, b-delayed so that each channel's two output
        // samples lie side by side.
        const V ab = _mm_shuffle_ps (y, y, _MM_SHUFFLE (3, 1, 2, 0));
        _mm_storel_pi (reinterpret_cast<__m64*> (outA + 2 * i), ab);
        _mm_storeh_pi (reinterpret_cast<__m64*> (outB + 2 * i), ab);
    }

    // The next block continues from these states; without the copy back, each block would start
    // from old history.
    for (size_t j = 0; j < total; ++j)
        state[j] = s[j];
}

template <int Steps, bool Extra>
void downChain (V* alpha, V* state, V& delay, const float* a, const float* b, float* outA, float* outB, int n) noexcept
{
    constexpr size_t total = (size_t) Steps + (Extra ? 1 : 0);
    V k[total], s[total];

    for (size_t j = 0; j < total; ++j)
    {
        k[j] = alpha[j];
        s[j] = state[j];
    }

    const V half = _mm_set1_ps (0.5f);
    V d = delay;

    for (int i = 0; i < n; ++i)
    {
        // Loads two samples per channel. After the interleave, the even sample of each pair feeds
        // the direct path and the odd one the delayed path.
        const V pa = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (a + 2 * i)));
        const V pb = _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (b + 2 * i)));
        V x = _mm_unpacklo_ps (pa, pb);

        for (int j = 0; j < Steps; ++j)
            x = allpass (x, k[j], s[j]);

        const V delayed = x;

        if constexpr (Extra)
            x = allpass (x, k[Steps], s[Steps]);

        // Averages this pair's direct output with the previous pair's delayed output. d must be
        // read before the next line replaces it.
        const V y = _mm_mul_ps (_mm_add_ps (d, x), half);
        d = _mm_movehl_ps (delayed, delayed);
        _mm_store_ss (outA + i, y);
        _mm_store_ss (outB + i, _mm_shuffle_ps (y, y, 1));
    }

    delay = d;

    for (size_t j = 0; j < total; ++j)
        state[j] = s[j];
}

template <int Steps>
bool dispatch (bool up, bool extra, V* alpha, V* state, V& delay, const float* a, const float* b, float* outA, float* outB, int n) noexcept
{
    if (up)
        (extra ? upChain<Steps, true> : upChain<Steps, false>) (alpha, state, a, b, outA, outB, n);
    else
        (extra ? downChain<Steps, true> : downChain<Steps, false>) (alpha, state, delay, a, b, outA, outB, n);

    return true;
}

template <int... Counts>
bool runChain (int steps, bool up, bool extra, V* alpha, V* state, V& delay,
               const float* a, const float* b, float* outA, float* outB, int n, std::integer_sequence<int, Counts...>) noexcept
{
    // The fold stops at the first match, since dispatch() returns true: steps = 3 matches Counts =
    // 2 and runs dispatch<3>. A count outside 1..8 matches nothing, touches no data and returns
    // false, which sends the caller to its general loop.
    return ((steps == Counts + 1 && dispatch<Counts + 1> (up, extra, alpha, state, delay, a, b, outA, outB, n)) || ...);
}

constexpr int compiledSteps = 8;
}

void MorrelOversampler::Stage::processUp (const float* a, const float* b, float* outA, float* outB, int n) noexcept
{
    if (! runChain (up.steps, true, up.extra, up.alpha, up.state, delay, a, b, outA, outB, n,
                    std::make_integer_sequence<int, compiledSteps>()))
    {
        for (int i = 0; i < n; ++i)
        {
            V x = pairOf (a[i], b[i]);

            for (int k = 0; k < up.steps; ++k)
                x = allpass (x, up.alpha[k], up.state[k]);

            const V delayed = x;

            if (up.extra)
                x = allpass (x, up.alpha[up.steps], up.state[up.steps]);

            alignas (16) float y[4];
            _mm_store_ps (y, _mm_shuffle_ps (x, delayed, _MM_SHUFFLE (3, 2, 1, 0)));
            outA[2 * i] = y[0];
            outB[2 * i] = y[1];
            outA[2 * i + 1] = y[2];
            outB[2 * i + 1] = y[3];
        }
    }

    // Runs after either route, so small states are cleared once per block and not per sample.
    up.snap();
}

void MorrelOversampler::Stage::processDown (const float* a, const float* b, float* outA, float* outB, int n) noexcept
{
    if (! runChain (down.steps, false, down.extra, down.alpha, down.state, delay, a, b, outA, outB, n,
                    std::make_integer_sequence<int, compiledSteps>()))
    {
        // The same arithmetic and lane order as downChain(), with the step count read at run time.
        const V half = _mm_set1_ps (0.5f);

        for (int i = 0; i < n; ++i)
        {
            V x = _mm_setr_ps (a[2 * i], b[2 * i], a[2 * i + 1], b[2 * i + 1]);

            for (int k = 0; k < down.steps; ++k)
                x = allpass (x, down.alpha[k], down.state[k]);

            const V delayed = x;

            if (down.extra)
                x = allpass (x, down.alpha[down.steps], down.state[down.steps]);

            const V y = _mm_mul_ps (_mm_add_ps (delay, x), half);
            delay = _mm_movehl_ps (delayed, delayed);
            outA[i] = _mm_cvtss_f32 (y);
            outB[i] = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, 1));
        }
    }

    down.snap();
}

//==============================================================================
MorrelOversampler::MorrelOversampler()
{
    // dsp::Oversampling's maximum-quality designs for its two stages.
    for (int s = 0; s < 2; ++s)
        stages[s].design (0.10f * (s == 0 ? 0.5f : 1.0f), -90.0f + 10.0f * (float) s,
                          0.12f * (s == 0 ? 0.5f : 1.0f), -75.0f + 10.0f * (float) s);
}

void MorrelOversampler::prepare (int maximumBlockSize)
{
    const auto n = (size_t) std::max (1, maximumBlockSize);

    for (int c = 0; c < 2; ++c)
    {
        // For a block of 512, middle holds 1024 samples per channel and high 2048. These
        // allocations belong outside the audio thread.
        middle[c].assign (2 * n, 0.0f);
        high[c].assign (4 * n, 0.0f);
    }

    scratch.assign (n, 0.0f);
    reset();
}

void MorrelOversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        stage.up.clear();
        stage.down.clear();
        stage.delay = _mm_setzero_ps();
    }

    for (int c = 0; c < 2; ++c)
    {
        std::fill (middle[c].begin(), middle[c].end(), 0.0f);
        std::fill (high[c].begin(), high[c].end(), 0.0f);
    }
}

void MorrelOversampler::processUp (const float* a, const float* b, int n) noexcept
{
    // Without a second channel, a feeds both lanes, so both channels of high carry the same
    // signal.
    stages[0].processUp (a, b != nullptr ? b : a, middle[0].data(), middle[1].data(), n);
    stages[1].processUp (middle[0].data(), middle[1].data(), high[0].data(), high[1].data(), 2 * n);
}

void MorrelOversampler::processDown (float* a, float* b, int n) noexcept
{
    stages[1].processDown (high[0].data(), high[1].data(), middle[0].data(), middle[1].data(), 2 * n);
    // Without a second output, b's result goes to scratch and is dropped. scratch holds the
    // prepared block size, so n must not exceed it.
    stages[0].processDown (middle[0].data(), middle[1].data(), a, b != nullptr ? b : scratch.data(), n);
}
