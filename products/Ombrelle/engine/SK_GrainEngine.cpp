#include "SK_GrainEngine.h"
#include "SK_ExactTanh.h"
#include "SK_FastSaturatingOnePoleLanes.h"
#include "SK_ExactAtanLanes.h"
#include "SK_SimdClones.h"
#include "SK_SmootherSettled.h"

#include <algorithm>
#include <cstring>

#include <cmath>

namespace
{
constexpr float pi = 3.14159265358979f;
constexpr float maxFeedback = 0.95f;
constexpr float minGrainGain = 0.2512f;
constexpr float maxGrainGain = 3.98f;

// In float, atan and tanh of a large argument round to the bound itself;
// keep the recirculated term strictly inside (-1, 1).
float bounded (float v) noexcept
{
    constexpr float limit = 0.99999994f;
    return juce::jlimit (-limit, limit, v);
}

// atan within a few ulp: one reduction and a short polynomial (Cephes'
// atanf). The grains at the write head run it once per sample in a loop
// carried through the feedback, so it has no division below tan(pi/8).
inline float feedbackAtan (float x) noexcept
{
    const float ax = std::fabs (x);
    float base = 0.0f, r = ax;

    if (! (ax <= 0.41421356f))   // NaN goes this way and stays NaN
    {
        if (ax <= 2.41421356f) { base = 0.78539816f; r = (ax - 1.0f) / (ax + 1.0f); }
        else                   { base = 1.57079633f; r = -1.0f / ax; }
    }

    // Estrin's order: the loop waits on this chain every sample.
    const float z = r * r;
    const float z2 = z * z;
    const float p = (1.99777106478e-1f * z - 3.33329491539e-1f) + z2 * (8.05374449538e-2f * z - 1.38776856032e-1f);
    return std::copysign (base + ((r * z) * p + r), x);
}

float stereoFeedback (float grain, float amount) noexcept
{
    return bounded (feedbackAtan (grain * amount) * (2.0f / pi));
}

float monoFeedback (float grain, float amount) noexcept
{
    return bounded (sk_exact::tanhf (grain * amount));
}

float gainFromModulation (float m) noexcept
{
    const float db = 12.0f * m;
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

// The two channels' saturating one-pole low-passes, g per sample, as lanes of
// one recursion in the fast form: within float rounding of the exact step,
// with one division on the state's path instead of four and tanh.
#if defined(__SSE2__)
// The input shaping and the reciprocal gains depend on no state: four samples
// of a channel at a time first. The recursion then runs in pieces, so a
// caller can put work that does not wait on it between them. Not inlined
// into the AVX2 clones: the steps keep their unfused bits.
struct OnePolePairRun
{
    using Lanes = SK_FastSaturatingOnePoleLanes;
    static constexpr int most = SK_GrainPool::maxRun;

    [[gnu::noinline]] void prepare (const float* xa, const float* xb, const float* ga_, const float* gb_,
                                    const SK_SaturatingOnePole& a, const SK_SaturatingOnePole& b, int n) noexcept
    {
        jassert (n <= most);
        ga = ga_;
        gb = gb_;
        int j = 0;

        for (; j + 4 <= n; j += 4)
        {
            _mm_store_ps (sa + j, Lanes::tanh4 (_mm_loadu_ps (xa + j)));
            _mm_store_ps (sb + j, Lanes::tanh4 (_mm_loadu_ps (xb + j)));
            _mm_store_ps (Ga + j, Lanes::reciprocalGains (_mm_loadu_ps (ga + j)));
            _mm_store_ps (Gb + j, Lanes::reciprocalGains (_mm_loadu_ps (gb + j)));
        }

        for (; j < n; ++j)
        {
            alignas (16) float s[4], r[4];
            _mm_store_ps (s, Lanes::tanh4 (_mm_setr_ps (xa[j], xb[j], 0.0f, 0.0f)));
            _mm_store_ps (r, Lanes::reciprocalGains (_mm_setr_ps (ga[j], gb[j], 0.0f, 0.0f)));
            sa[j] = s[0];
            sb[j] = s[1];
            Ga[j] = r[0];
            Gb[j] = r[1];
        }

        _mm_store_ps (state, _mm_setr_ps (a.state, b.state, 0.0f, 0.0f));
    }

    [[gnu::noinline]] void steps (int from, int to, float* ya, float* yb) noexcept
    {
        __m128 s = _mm_load_ps (state);

        for (int j = from; j < to; ++j)
        {
            alignas (16) float y[4];
            _mm_store_ps (y, Lanes::processLowpassShaped (_mm_setr_ps (sa[j], sb[j], 0.0f, 0.0f),
                                                          _mm_setr_ps (ga[j], gb[j], 0.0f, 0.0f),
                                                          _mm_setr_ps (Ga[j], Gb[j], 0.0f, 0.0f), s));
            ya[j] = y[0];
            yb[j] = y[1];
        }

        _mm_store_ps (state, s);
    }

    void finish (SK_SaturatingOnePole& a, SK_SaturatingOnePole& b) const noexcept
    {
        a.state = state[0];
        b.state = state[1];
    }

    alignas (16) float sa[most], sb[most], Ga[most], Gb[most];
    alignas (16) float state[4];
    const float* ga = nullptr;
    const float* gb = nullptr;
};
#else
// The scalar steps, g per sample.
void runOnePolePair (const float* xa, const float* xb, const float* ga, const float* gb, float* ya, float* yb,
                     SK_SaturatingOnePole& a, SK_SaturatingOnePole& b, int n) noexcept
{
    const float lastA = a.g, lastB = b.g;

    for (int j = 0; j < n; ++j)
    {
        a.g = ga[j];
        b.g = gb[j];
        ya[j] = a.processLowpass (xa[j]);
        yb[j] = b.processLowpass (xb[j]);
    }

    a.g = lastA;
    b.g = lastB;
}
#endif
}

SK_GrainEngine::SK_GrainEngine()
{
    lfo1.name = "LFO1";
    lfo2.name = "LFO2";
    random1.setName ("RND1");
    random2.setName ("RND2");

    for (auto* lfo : { &lfo1, &lfo2 })
        lfo->frequency = 0.1f;

    modulation.addSource (lfo1);
    modulation.addSource (lfo2);
    modulation.addSource (random1);
    modulation.addSource (random2);

    setSampleRate (rate);
    setNumGrains (2);
    setRandomSeeds (restartSeed);
}

void SK_GrainEngine::setSampleRate (double fs, bool inSteps)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    rate = fs;

    for (auto& r : recorders)
        r.setSampleRate ((float) fs, bufferLengthMs, inSteps);

    scheduler.setSampleRate (fs);

    for (auto& p : pools)
        p.setSampleRate (fs);

    for (auto* lfo : { &lfo1, &lfo2 })
    {
        lfo->sampleRate = fs;
        lfo->smoothCoefficient = std::exp (-6.2831855f / (float) fs);
        lfo->smoothComplement = 1.0f - lfo->smoothCoefficient;
        lfo->smoothedRandom = 0.0f;
        // The LFO keeps its frequency in Hz across a rate change.
        lfo->increment = (float) lfo->tableSize * lfo->frequency / (float) fs;
    }

    for (auto& f : filters)
        f.setSampleRate (fs);

    cutoffSmoother.setTime (0.001f, fs);
    grainGainSmoother.setTime (0.01f, fs);
    blendSmoother.setTime (0.01f, fs);
    cutoffSmoother.value = grainGainSmoother.value = blendSmoother.value = 0.0f;

    lastGrain = {};
    lastFeedbackTerm = {};
    setGrainTiming (grainSize, distance);
    holdGrainsWhileClearing (false);
}

void SK_GrainEngine::reserve (double maxRate)
{
    if (! (maxRate > 0.0 && std::isfinite (maxRate)))
        return;

    for (auto& r : recorders)
        r.reserve ((size_t) (maxRate * defaultBufferMs / 1000.0) + 2);

    // Windows sized for the longest grain at maxRate; a lower rate keeps them.
    for (auto& p : pools)
        p.setSampleRate (maxRate);

    for (auto& p : pools)
        p.setSampleRate (rate);
}

void SK_GrainEngine::setRecordLength (float ms, bool inSteps)
{
    if (! (ms > 0.0f && std::isfinite (ms)))
        return;

    bufferLengthMs = ms;

    for (auto& r : recorders)
        r.setSampleRate ((float) rate, bufferLengthMs, inSteps);

    // The grains stop with what they read: none feeds back into the new buffer.
    lastGrain = {};
    lastFeedbackTerm = {};
    holdGrainsWhileClearing (false);
}

void SK_GrainEngine::holdGrainsWhileClearing (bool always) noexcept
{
    const bool clearing = recorders[0].isClearing() || recorders[1].isClearing();

    if (! (clearing || always))
        return;

    // A grain reads anywhere in its buffer, so none starts (and none plays)
    // before the old content is gone.
    const int hold = std::max (1, (int) (rate * clearHoldMs / 1000.0));

    for (size_t c = 0; c < 2; ++c)
    {
        clearPerSample[c] = (recorders[c].getClearRemaining() + hold - 1) / hold;
        pools[c].restart();
        pools[c].holdStarts (hold);
    }
}

void SK_GrainEngine::continueClearing (int numSamples) noexcept
{
    for (size_t c = 0; c < 2; ++c)
        if (recorders[c].isClearing())
            recorders[c].continueClear (clearPerSample[c] * numSamples);
}

void SK_GrainEngine::setNumGrains (int n) noexcept
{
    maxGrains = juce::jlimit (1, SK_GrainPool::maxSlots, n);

    for (auto& p : pools)
        p.setNumGrains (maxGrains);

    setGrainTiming (grainSize, distance);
}

void SK_GrainEngine::setGrainTiming (float sizeMs, float newDistance) noexcept
{
    if (! (std::isfinite (sizeMs) && std::isfinite (newDistance)))
        return;

    grainSize = sizeMs;
    distance = newDistance;
    scheduler.grainLength = (int) (grainSize * rate / 1000.0);
    const float d = std::max (0.015f, distance + distanceModulation);
    scheduler.spacing = (double) ((float) scheduler.grainLength / ((float) maxGrains * d));
}

void SK_GrainEngine::setFeedbackBase (float base) noexcept
{
    if (std::isfinite (base))
        feedbackBase = base;
}

void SK_GrainEngine::setGrainVolume (float linearGain) noexcept
{
    if (std::isfinite (linearGain))
        grainVolume = linearGain;
}

void SK_GrainEngine::setSaturation (float normalised) noexcept
{
    if (std::isfinite (normalised))
        saturation = juce::jlimit (0.0f, 1.0f, normalised);
}

void SK_GrainEngine::setFreeze (bool on) noexcept
{
    freeze = on;
    scheduler.freeze = on;
}

void SK_GrainEngine::setPosition (float p) noexcept
{
    if (std::isfinite (p))
        for (auto& pool : pools)
            pool.setPosition (p);
}

void SK_GrainEngine::setStretch (float s) noexcept
{
    if (std::isfinite (s))
        for (auto& pool : pools)
            pool.setStretch (s);
}

void SK_GrainEngine::setPitch (float steps) noexcept
{
    for (auto& pool : pools)
        pool.setPitch (steps);
}

void SK_GrainEngine::setScale (int index) noexcept
{
    for (auto& pool : pools)
        pool.setScale (index);
}

void SK_GrainEngine::setPerGrainStretch (bool on) noexcept
{
    for (auto& pool : pools)
        pool.setPerGrainStretch (on);
}

void SK_GrainEngine::setFilterType (int t) noexcept
{
    for (auto& f : filters)
        f.setType (t);
}

void SK_GrainEngine::setFilterFrequency (float hz) noexcept
{
    for (auto& f : filters)
        f.setFrequency (hz);
}

void SK_GrainEngine::setFilterResonance (float normalised) noexcept
{
    const float base = (float) (2.0 * (double) normalised + 0.7071);
    const float q = base * base * base;

    for (auto& f : filters)
        f.setQ (q);
}

void SK_GrainEngine::setLfoFrequency (int k, float hz) noexcept
{
    if (! std::isfinite (hz))
        return;

    auto& lfo = k == 0 ? lfo1 : lfo2;
    lfo.frequency = hz;
    lfo.increment = (float) lfo.tableSize * hz / (float) rate;
}

void SK_GrainEngine::setRandomSeeds (juce::int64 seed) noexcept
{
    lfo1.setRandomSeed (seed);
    lfo2.setRandomSeed (seed + 1);
    random1.setSeed (seed + 2);
    random2.setSeed (seed + 3);
    scheduler.setSeed (seed + 4);
}

void SK_GrainEngine::restart (bool inSteps) noexcept
{
    for (auto& r : recorders)
    {
        r.resetFilter();

        if (inSteps)
            r.beginClear();
        else
            r.clear();
    }

    for (auto& f : filters)
        f.clear();

    for (auto& p : pools)
        p.restart();

    for (auto* lfo : { &lfo1, &lfo2 })
    {
        lfo->phase = 0.0f;
        lfo->value = lfo->heldRandom = lfo->secondRandom = 0.0;
        lfo->heldRandomFloat = lfo->smoothedRandom = 0.0f;
    }

    setRandomSeeds (restartSeed);

    cutoffSmoother.value = grainGainSmoother.value = blendSmoother.value = 0.0f;
    lastGrain = {};
    lastFeedbackTerm = {};

    if (inSteps)
        holdGrainsWhileClearing (true);
}

float SK_GrainEngine::getModulationValue (int destination) const noexcept
{
    const int i = destination - SK_ModulationMatrix::smear;
    return i >= 0 && i < numBlockModulations ? modulationValues[(size_t) i] : 0.0f;
}

void SK_GrainEngine::updateModulation() noexcept
{
    using M = SK_ModulationMatrix;
    // Filter resonance and saturation are not modulation targets: sources
    // aimed there are not read.
    constexpr uint32_t read = ((1u << M::numDestinations) - 1u) & ~(1u << M::filterResonance) & ~(1u << M::filterSaturation);
    std::array<float, M::numDestinations> values;
    modulation.getModulations (values, read);

    const float size = values[(size_t) M::size];
    for (auto& p : pools)
        p.setSizeModulation (size);

    distanceModulation = values[(size_t) M::distance];
    scheduler.distanceModulation = distanceModulation;
    setGrainTiming (grainSize, distance);

    const float position = values[(size_t) M::position];
    const float stretch = values[(size_t) M::stretch];
    const float pitch = values[(size_t) M::pitch];

    for (auto& p : pools)
    {
        p.setPositionModulation (position);
        p.setStretchModulation (stretch);
        p.setPitchModulation (pitch);
    }

    feedback = juce::jlimit (0.0f, maxFeedback, feedbackBase + values[(size_t) M::feedback]);
    cutoffSmoother.target = values[(size_t) M::filterFrequency];

    for (int d = M::smear; d < M::numDestinations; ++d)
        modulationValues[(size_t) (d - M::smear)] = values[(size_t) d];

    // The power only when the modulation moved (bit for bit).
    const float volume = getModulationValue (M::grainVolume);

    if (std::memcmp (&volume, &lastVolumeModulation, sizeof (float)) != 0)
    {
        lastVolumeModulation = volume;
        volumeModulationGain = gainFromModulation (volume);
    }

    grainGainSmoother.target = volumeModulationGain;
    blendSmoother.target = getModulationValue (M::blend);
}

void SK_GrainEngine::startOfInterval (int i) noexcept
{
    if (i % modulationInterval == 0)
    {
        modulation.advance ((float) modulationInterval);
        updateModulation();
    }
}

SK_GrainEngine::Frame SK_GrainEngine::frameFor (float gain, float blendOffset, float blend) const noexcept
{
    const float g = juce::jlimit (minGrainGain, maxGrainGain, gain * grainVolume);
    const float m = juce::jlimit (0.0f, 1.0f, blendOffset + blend);
    return { m, g };
}

SK_GrainEngine::Frame SK_GrainEngine::advanceSmoothers (float blend) noexcept
{
    const float gain = grainGainSmoother.tick();
    return frameFor (gain, blendSmoother.tick(), blend);
}

float SK_GrainEngine::runChain (int ch, float input, float fb) noexcept
{
    const auto c = (size_t) ch;
    lastFeedbackTerm[c] = fb;
    const float x = filters[c].process (input, saturation);
    recorders[c].write (x + fb, freeze);
    lastGrain[c] = pools[c].process (recorders[c], scheduler, rate);
    return lastGrain[c];
}

void SK_GrainEngine::processStereoFrame (float* left, float* right, float blend, int i) noexcept
{
    const float c = cutoffSmoother.tick();
    filters[0].setCutoffModulation (c);
    filters[1].setCutoffModulation (c);

    const float l = sanitise (left[i]);
    const float r = sanitise (right[i]);

    // The channels share nothing, so each step runs for both side by side:
    // the processor overlaps the two chains instead of one after the other.
    const float fl = stereoFeedback (lastGrain[0], feedback);
    const float fr = stereoFeedback (lastGrain[1], feedback);
    lastFeedbackTerm = { fl, fr };
    const float xl = filters[0].process (l, saturation);
    const float xr = filters[1].process (r, saturation);
    recorders[0].write (xl + fl, freeze);
    recorders[1].write (xr + fr, freeze);
    const float gl = pools[0].process (recorders[0], scheduler, rate);
    const float gr = pools[1].process (recorders[1], scheduler, rate);
    lastGrain = { gl, gr };

    const auto f = advanceSmoothers (blend);
    left[i] = f.blend * gl * f.gain + (1.0f - f.blend) * l;
    right[i] = f.blend * gr * f.gain + (1.0f - f.blend) * r;
}

// A run of m samples with no grain start due: the grains that read none of
// what the run records come first, from the buffer as it stands, and the
// saturators run as blocks. Grains reading just behind the writes follow the
// writes sample by sample; without any, the feedback terms are a block too.
SK_SIMD_CLONES void SK_GrainEngine::processStereoRun (float* left, float* right, float blend, int m) noexcept
{
    constexpr int maxRun = SK_GrainPool::maxRun;
    static_assert (maxRun >= modulationInterval);
    float dry[2][maxRun], filtered[2][maxRun], grains[2][maxRun], fed[2][maxRun], g[2][maxRun];

    // The one-pole types run both channels as lanes of one recursion.
    const bool onePoles = filters[0].usesOnePole() && filters[1].usesOnePole();

    // A settled cutoff glide (bit for bit) leaves the designs as they are.
    const bool cutoffSettled = skIsSettled (cutoffSmoother);

    if (cutoffSettled)
    {
        filters[0].setCutoffModulation (cutoffSmoother.value);
        filters[1].setCutoffModulation (cutoffSmoother.value);
    }

    for (int j = 0; j < m; ++j)
    {
        if (! cutoffSettled)
        {
            const float c = cutoffSmoother.tick();
            filters[0].setCutoffModulation (c);
            filters[1].setCutoffModulation (c);
        }

        dry[0][j] = sanitise (left[j]);
        dry[1][j] = sanitise (right[j]);

        if (onePoles)
        {
            g[0][j] = filters[0].onePole.g;
            g[1][j] = filters[1].onePole.g;
        }
        else
        {
            filtered[0][j] = filters[0].processStage (dry[0][j]);
            filtered[1][j] = filters[1].processStage (dry[1][j]);
        }
    }

   #if defined(__SSE2__)
    // The one-poles' first steps go ahead of the quiet grains, which wait on
    // nothing the run computes, so the processor runs both at once.
    constexpr int group = 8;
    const int first = std::min (m, group);
    OnePolePairRun pair;

    if (onePoles)
    {
        pair.prepare (dry[0], dry[1], g[0], g[1], filters[0].onePole, filters[1].onePole, m);
        pair.steps (0, first, filtered[0], filtered[1]);
    }
   #endif

    // The quiet grains read the buffer as it stands.
    bool near[2];
    const bool steady[2] = { recorders[0].isSteady (freeze), recorders[1].isSteady (freeze) };

    for (size_t c = 0; c < 2; ++c)
        pools[c].beginQuietRun (recorders[c], m);

    SK_GrainPool::followGainsPair (pools[0], pools[1], m);

    for (size_t c = 0; c < 2; ++c)
        near[c] = pools[c].finishQuietRun (recorders[c], grains[c], m);

    const int lag[2] = { near[0] ? pools[0].nearReadLag() : 0, near[1] ? pools[1].nearReadLag() : 0 };
    const bool single[2] = { near[0] && lag[0] < 2, near[1] && lag[1] < 2 };

    // Grains at the write head follow each write; the two channels' chains
    // run in one loop so the processor overlaps them.
    const auto followWrites = [&] (size_t c, int j) noexcept
    {
        fed[c][j] = stereoFeedback (lastGrain[c], feedback);

        if (steady[c])
        {
            const float written = recorders[c].writeSteady (filtered[c][j] + fed[c][j]);
            grains[c][j] += pools[c].processNearVoicesAfter (recorders[c], j, written);
        }
        else
        {
            recorders[c].write (filtered[c][j] + fed[c][j], freeze);
            grains[c][j] += pools[c].processNearVoices (recorders[c], j);
        }

        lastGrain[c] = grains[c][j];
    };

   #if defined(__SSE2__)
    if (onePoles && single[0] && single[1] && interleaveOnePoles)
    {
        // Both loops carry a recursion: the one-poles' runs a group of eight
        // samples ahead of the feedback's in the same loop, so the processor
        // overlaps them; the saturator takes a group at a time.
        const bool high[2] = { filters[0].getType() == SK_GrainFilter::hpf6, filters[1].getType() == SK_GrainFilter::hpf6 };

        // High-pass and saturator for samples [j0, j1), both channels in one block.
        const auto shape = [&] (int j0, int j1) noexcept
        {
            const int n = j1 - j0;
            float both[2 * group];

            for (int c = 0; c < 2; ++c)
                for (int j = j0; j < j1; ++j)
                    both[c * n + j - j0] = high[c] ? dry[c][j] - filtered[c][j] : filtered[c][j];

            SK_GrainFilter::saturateBlock (both, 2 * n, saturation);

            for (int c = 0; c < 2; ++c)
                for (int j = j0; j < j1; ++j)
                    filtered[c][j] = both[c * n + j - j0];
        };

        // One group alone, clear of the buffer's end: its reads need no wrap
        // (the same products and sums as processNearVoicesAfter).
        const bool direct = steady[0] && steady[1]
                            && pools[0].singleGroupInRun (recorders[0].getLength(), m)
                            && pools[1].singleGroupInRun (recorders[1].getLength(), m);
        const float* data[2] = { recorders[0].getData(), recorders[1].getData() };
        const float* newer[2] = { pools[0].singleGroupNewer(), pools[1].singleGroupNewer() };
        const float* older[2] = { pools[0].singleGroupOlder(), pools[1].singleGroupOlder() };
        const int read[2] = { pools[0].singleGroupRead(), pools[1].singleGroupRead() };
        const int offset[2] = { pools[0].singleGroupOffset(), pools[1].singleGroupOffset() };

        const auto followDirect = [&] (size_t c, int j) noexcept
        {
            fed[c][j] = stereoFeedback (lastGrain[c], feedback);
            const float written = recorders[c].writeSteady (filtered[c][j] + fed[c][j]);
            const int at = read[c] + j;
            const float vn = offset[c] == 0 ? written : data[c][at];
            const float vo = offset[c] == 1 ? written : data[c][at - 1];
            float out = 0.0f;
            out += newer[c][j] * vn + older[c][j] * vo;
            grains[c][j] += out;
            lastGrain[c] = grains[c][j];
        };

        shape (0, first);

        for (int j = 0; j < m; ++j)
        {
            if (j % group == 0 && j > 0)
                shape (j, std::min (m, j + group));

            // Two steps a call: the call's set-up is shared.
            if ((j & 1) == 0 && j + group < m)
                pair.steps (j + group, std::min (m, j + group + 2), filtered[0], filtered[1]);

            if (direct)
            {
                followDirect (0, j);
                followDirect (1, j);
            }
            else
            {
                followWrites (0, j);
                followWrites (1, j);
            }
        }

        pair.finish (filters[0].onePole, filters[1].onePole);
    }
    else
   #endif
    {
        if (onePoles)
        {
           #if defined(__SSE2__)
            pair.steps (first, m, filtered[0], filtered[1]);
            pair.finish (filters[0].onePole, filters[1].onePole);
           #else
            runOnePolePair (dry[0], dry[1], g[0], g[1], filtered[0], filtered[1], filters[0].onePole, filters[1].onePole, m);
           #endif

            for (size_t c = 0; c < 2; ++c)
                if (filters[c].getType() == SK_GrainFilter::hpf6)
                    for (int j = 0; j < m; ++j)
                        filtered[c][j] = dry[c][j] - filtered[c][j];
        }

        for (size_t c = 0; c < 2; ++c)
        {
            SK_GrainFilter::saturateBlock (filtered[c], m, saturation);

            if (! near[c])
            {
                fed[c][0] = lastGrain[c] * feedback;
                for (int j = 1; j < m; ++j)
                    fed[c][j] = grains[c][j - 1] * feedback;

                SK_ExactAtanLanes::process (fed[c], fed[c], m);

                for (int j = 0; j < m; ++j)
                {
                    fed[c][j] = bounded (2.0f * fed[c][j] / pi);

                    if (steady[c])
                        recorders[c].writeSteady (filtered[c][j] + fed[c][j]);
                    else
                        recorders[c].write (filtered[c][j] + fed[c][j], freeze);
                }

                lastGrain[c] = grains[c][m - 1];
            }
        }

        // Reads lagging the writes by d samples leave d grains free of the next d
        // writes: those grains first, then their feedback terms as one block.
        const auto followInSteps = [&] (size_t c, int d) noexcept
        {
            for (int q0 = 0; q0 < m; q0 += d)
            {
                const int q1 = std::min (m, q0 + d);

                for (int j = q0; j < q1; ++j)
                    grains[c][j] += pools[c].processNearVoices (recorders[c], j);

                fed[c][q0] = lastGrain[c] * feedback;
                for (int j = q0 + 1; j < q1; ++j)
                    fed[c][j] = grains[c][j - 1] * feedback;

                SK_ExactAtanLanes::process (fed[c] + q0, fed[c] + q0, q1 - q0);

                for (int j = q0; j < q1; ++j)
                {
                    fed[c][j] = bounded (2.0f * fed[c][j] / pi);

                    if (steady[c])
                        recorders[c].writeSteady (filtered[c][j] + fed[c][j]);
                    else
                        recorders[c].write (filtered[c][j] + fed[c][j], freeze);
                }

                lastGrain[c] = grains[c][q1 - 1];
            }
        };

        for (size_t c = 0; c < 2; ++c)
            if (near[c] && lag[c] >= 2)
                followInSteps (c, lag[c]);

        if (single[0] && single[1])
        {
            for (int j = 0; j < m; ++j)
            {
                followWrites (0, j);
                followWrites (1, j);
            }
        }
        else
        {
            for (size_t c = 0; c < 2; ++c)
                if (single[c])
                    for (int j = 0; j < m; ++j)
                        followWrites (c, j);
        }
    }

    lastFeedbackTerm = { fed[0][m - 1], fed[1][m - 1] };

    if (skIsSettled (grainGainSmoother) && skIsSettled (blendSmoother))
    {
        const auto f = frameFor (grainGainSmoother.value, blendSmoother.value, blend);

        for (int j = 0; j < m; ++j)
        {
            left[j] = f.blend * grains[0][j] * f.gain + (1.0f - f.blend) * dry[0][j];
            right[j] = f.blend * grains[1][j] * f.gain + (1.0f - f.blend) * dry[1][j];
        }

        return;
    }

    for (int j = 0; j < m; ++j)
    {
        const auto f = advanceSmoothers (blend);
        left[j] = f.blend * grains[0][j] * f.gain + (1.0f - f.blend) * dry[0][j];
        right[j] = f.blend * grains[1][j] * f.gain + (1.0f - f.blend) * dry[1][j];
    }
}

void SK_GrainEngine::processStereo (float* left, float* right, float blend, int numSamples) noexcept
{
    blend = sanitise (blend);
    continueClearing (numSamples);

    for (int i = 0; i < numSamples;)
    {
        startOfInterval (i);

        const int intervalEnd = std::min (numSamples, (i / modulationInterval + 1) * modulationInterval);
        const int m = std::min ({ intervalEnd - i, pools[0].getQuietSamples(), pools[1].getQuietSamples() });

        if (m > 0)
        {
            processStereoRun (left + i, right + i, blend, m);
            i += m;
        }
        else
        {
            processStereoFrame (left, right, blend, i);
            ++i;
        }
    }
}

void SK_GrainEngine::processMid (float* left, float* right, float blend, int numSamples) noexcept
{
    blend = sanitise (blend);
    continueClearing (numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        startOfInterval (i);
        filters[0].setCutoffModulation (cutoffSmoother.tick());

        const float l = sanitise (left[i]);
        const float r = sanitise (right[i]);
        const float mid = (l + r) * 0.5f;

        const float grains = runChain (0, mid, monoFeedback (lastGrain[0], feedback));

        const auto f = advanceSmoothers (blend);
        left[i] = f.blend * grains * f.gain + (1.0f - f.blend) * l;
        right[i] = f.blend * grains * f.gain + (1.0f - f.blend) * r;
    }
}

void SK_GrainEngine::processSide (float* left, float* right, float blend, int numSamples) noexcept
{
    blend = sanitise (blend);
    continueClearing (numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        startOfInterval (i);
        filters[0].setCutoffModulation (cutoffSmoother.tick());

        const float l = sanitise (left[i]);
        const float r = sanitise (right[i]);
        const float mid = (l + r) * 0.5f;
        const float side = (l - r) * 0.5f;

        const float grains = runChain (0, side, monoFeedback (lastGrain[0], feedback));

        const auto f = advanceSmoothers (blend);
        const float s = f.gain * grains;
        left[i] = f.blend * (mid + s) + (1.0f - f.blend) * l;
        right[i] = f.blend * (mid - s) + (1.0f - f.blend) * r;
    }
}
