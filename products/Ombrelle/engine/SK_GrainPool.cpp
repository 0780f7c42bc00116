#include "SK_GrainPool.h"
#include "SK_SimdClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

SK_GrainPool::SK_GrainPool()
{
    setSampleRate (rate);
    setNumGrains (1);
}

void SK_GrainPool::setSampleRate (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    rate = fs;
    active = 0;
    activeMask = 0;
    const int longest = (int) (fs * SK_GrainScheduler::longestGrainMs / 1000.0) + 1;

    for (auto& v : voices)
        v.setSampleRate (fs, longest);
}

void SK_GrainPool::restart() noexcept
{
    for (auto& v : voices)
        v.restart();

    active = 0;
    activeMask = 0;
    nearVoices = 0;
    numGroups = 0;
    countdown = 0;
    stretchPlayheads.fill (0.0f);
    stretchActive = false;
    outputGain = 0.0f;
}

void SK_GrainPool::setNumGrains (int n) noexcept
{
    slots = juce::jlimit (1, maxSlots, n);

    // Exact values: the table is built off the audio path.
    for (int k = 1; k <= maxSlots + 1; ++k)
        gainTable[(size_t) (k - 1)] = (float) (1.0 / std::sqrt ((double) k));
}

void SK_GrainPool::applyPitch (int steps) noexcept
{
    quantisedPitch = scale.quantise (steps);
    pitchRatio = (float) std::pow (2.0, quantisedPitch / 12.0);
}

void SK_GrainPool::setPitch (float steps) noexcept
{
    if (std::isfinite (steps))
        applyPitch ((int) juce::jlimit (-1000.0f, 1000.0f, steps));
}

void SK_GrainPool::setScale (int index) noexcept
{
    scale.select (index);
    scaleIndex = index;
    applyPitch (scale.getLastStepCount());
}

void SK_GrainPool::setPitchModulation (float m) noexcept
{
    if (! std::isfinite (m))
        return;

    if (scaleIndex == 0)
    {
        pitchModulation = 1.75f * m;
        pitchModulationRatio = 1.0f;
        return;
    }

    // Quantised modulation is a ratio (1 at m = 0) that scales the pitch; the
    // scale's remembered step count stays that of "Pitch".
    const float s = 12.0f * m;
    const float r = std::round (s);
    const int q = scale.transpose ((int) r);
    pitchModulation = 0.0f;
    pitchModulationRatio = std::pow (2.0f, ((float) q + s - r) / 12.0f);
}

float SK_GrainPool::pitchReadAhead (int n, float p) noexcept
{
    return p > 1.0f ? (float) n * (p - 1.0f) + 2.0f : 0.0f;
}

void SK_GrainPool::advancePlayheads (float speed, float span) noexcept
{
    if (perGrainStretch)
    {
        for (int k = slots - 1; k >= 0; --k)
        {
            auto& own = stretchPlayheads[(size_t) k];
            own += speed;
            if (own >= span || own < 0.0f)
                own = SK_GrainVoice::wrapPosition (own, span);
        }

        return;
    }

    stretchPlayheads[0] = advanceSharedPlayhead (stretchPlayheads[0], speed, slots, span);
}

float SK_GrainPool::advanceSharedPlayhead (float playhead, float speed, int steps, float span) noexcept
{
    // Within one binade every sum rounds to the same grid, so from the second
    // step on each addition moves by the same exact amount: where all the
    // steps stay in the playhead's binade and clear of the wraps, they are
    // one exact multiple of it, bit for bit.
    const float first = playhead + speed;
    const float second = first + speed;
    const float step = second - first;

    if (playhead >= 1.0f && first - playhead == step && steps > 0 && steps <= 1024)
    {
        const float end = playhead + (float) steps * step;
        const auto binade = [] (float v) { uint32_t b; std::memcpy (&b, &v, sizeof b); return b >> 23; };

        if (end >= 0.0f && end < span && binade (end) == binade (playhead))
            return end;
    }

    for (int k = 0; k < steps; ++k)
    {
        playhead += speed;
        if (playhead >= span || playhead < 0.0f)
            playhead = SK_GrainVoice::wrapPosition (playhead, span);
    }

    return playhead;
}

float SK_GrainPool::stretchSpeed() noexcept
{
    const float v = juce::jlimit (-1.0f, 1.0f, stretch + stretchModulation);
    float speed = 0.0f;

    if (v >= 0.53f)
    {
        speed = v;
        stretchActive = true;
    }
    else if (v > 0.47f)
    {
        stretchActive = false;
        stretchPlayheads.fill (0.0f);
    }
    else
    {
        speed = v + 0.03f;
        stretchActive = true;
    }

    return speed;
}

// Distance from the first sample written to the lowest sample read,
// forward, in [0, L); the reads span at most m * increment + 2 from there.
bool SK_GrainPool::readsClearOfWrites (const SK_GrainVoice& voice, int W, int L, int m) const noexcept
{
    double from = std::floor ((double) voice.readPosition) - 1.0 - (double) W;
    if (from < 0.0)
        from += (double) L;

    return from >= (double) m && from + (double) m * (double) voice.increment + 4.0 < (double) L;
}

bool SK_GrainPool::processQuietRun (const SK_GrainRecorder& buffer, float* out, int m) noexcept
{
    beginQuietRun (buffer, m);
    followGains (m);
    return finishQuietRun (buffer, out, m);
}

SK_SIMD_CLONES void SK_GrainPool::beginQuietRun (const SK_GrainRecorder& buffer, int m) noexcept
{
    const float span = (float) buffer.getLength();
    const uint32_t inUse = slots >= 32 ? 0xffffffffu : ((1u << slots) - 1u);

    // The playheads walk as process() walks them (the speed holds over the
    // run: its inputs change only between runs); the gain follows the
    // active count sample by sample, voices ending where their grain ends.
    if (m > 0)
    {
        const float speed = stretchSpeed();

        if (speed != 0.0f)
        {
            if (perGrainStretch)
            {
                for (int j = 0; j < m; ++j)
                    advancePlayheads (speed, span);
            }
            else
            {
                stretchPlayheads[0] = advanceSharedPlayhead (stretchPlayheads[0], speed, m * slots, span);
            }
        }
    }

    std::array<int, maxRun> ending {};
    bool anyEnding = false;

    for (uint32_t mask = activeMask & inUse; mask != 0;)
    {
        const int k = 31 - __builtin_clz (mask);
        mask &= ~(1u << k);
        const int left = voices[(size_t) k].length - voices[(size_t) k].age;

        if (left <= m)
        {
            ++ending[(size_t) std::max (0, left - 1)];
            anyEnding = true;
        }
    }

    int playing = active;

    // Mostly no grain ends in the run: one target throughout.
    if (! anyEnding)
    {
        std::fill (runTargets.begin(), runTargets.begin() + std::max (0, m),
                   playing > 2 ? gainTable[(size_t) (playing - 1)] : 1.0f);
        return;
    }

    for (int j = 0; j < m; ++j)
    {
        runTargets[(size_t) j] = playing > 2 ? gainTable[(size_t) (playing - 1)] : 1.0f;
        playing -= ending[(size_t) j];
    }
}

SK_SIMD_CLONES void SK_GrainPool::followGains (int m) noexcept
{
    float g = outputGain;

    for (int j = 0; j < m; ++j)
    {
        g += (runTargets[(size_t) j] - g) * 0.0005f;
        runGains[(size_t) j] = g;
    }

    outputGain = g;
}

// The two glides in one loop: each waits on its last step only, so the
// processor overlaps them.
SK_SIMD_CLONES void SK_GrainPool::followGainsPair (SK_GrainPool& a, SK_GrainPool& b, int m) noexcept
{
    float ga = a.outputGain, gb = b.outputGain;

    for (int j = 0; j < m; ++j)
    {
        ga += (a.runTargets[(size_t) j] - ga) * 0.0005f;
        gb += (b.runTargets[(size_t) j] - gb) * 0.0005f;
        a.runGains[(size_t) j] = ga;
        b.runGains[(size_t) j] = gb;
    }

    a.outputGain = ga;
    b.outputGain = gb;
}

SK_SIMD_CLONES bool SK_GrainPool::finishQuietRun (const SK_GrainRecorder& buffer, float* out, int m) noexcept
{
    const int L = buffer.getLength();
    const int W = buffer.getWriteIndex();
    const float* data = buffer.getData();
    const uint32_t inUse = slots >= 32 ? 0xffffffffu : ((1u << slots) - 1u);

    for (int j = 0; j < m; ++j)
        out[j] = 0.0f;

    nearVoices = 0;
    numGroups = 0;
    runWriteIndex = W;

    for (uint32_t mask = activeMask & inUse; mask != 0;)
    {
        const int k = 31 - __builtin_clz (mask);
        mask &= ~(1u << k);
        auto& voice = voices[(size_t) k];

        if (! readsClearOfWrites (voice, W, L, m))
        {
            if (! addToLinearGroup (voice, W, L, m))
            {
                nearVoices |= 1u << k;
                continue;
            }
        }
        else
        {
            voice.accumulateRun (data, L, runGains.data(), out, std::min (m, std::max (1, voice.length - voice.age)));
        }

        if (voice.age >= voice.length)
        {
            voice.reset();
            activeMask &= ~(1u << k);
            --active;
        }
    }

    countdown = std::max (0, countdown - m);
    return nearVoices != 0 || numGroups > 0;
}

// A voice at unit speed, outside legacy mode and not wrapping in the run,
// reads at sample j the written samples at j + e and j + e - 1 from the run's
// first write, e fixed, with a fixed fraction: its grain is a weight on each,
// which the run collects per offset e and the voice moves on by the run.
SK_SIMD_CLONES bool SK_GrainPool::addToLinearGroup (SK_GrainVoice& voice, int W, int L, int m) noexcept
{
    const float from = voice.readPosition;

    if (voice.increment != 1.0f || voice.legacy || ! (from >= 0.0f) || from + (float) (m + 1) >= (float) L)
        return false;

    const int i = (int) from;
    int e = i - W;
    if (e > L / 2)        e -= L;
    else if (e < -L / 2)  e += L;

    if (e < -(maxRun + 2) || e > 1)
        return false;

    int g = 0;
    while (g < numGroups && groupOffset[(size_t) g] != e)
        ++g;

    if (g == numGroups)
    {
        if (numGroups == maxGroups)
            return false;

        ++numGroups;
        groupOffset[(size_t) g] = e;
        std::fill (groupNewer[g], groupNewer[g] + maxRun, 0.0f);
        std::fill (groupOlder[g], groupOlder[g] + maxRun, 0.0f);
    }

    const float frac = from - (float) i;
    const int count = std::min (m, std::max (1, voice.length - voice.age));

    float weights[maxRun];
    voice.windowRun (runGains.data(), weights, count);
    const float rest = 1.0f - frac;

    for (int j = 0; j < count; ++j)
    {
        groupNewer[g][j] += weights[j] * frac;
        groupOlder[g][j] += weights[j] * rest;
    }

    voice.readPosition = from + (float) count;
    voice.age += count;
    return true;
}

float SK_GrainPool::processListedNearVoices (const SK_GrainRecorder& buffer, int j, float out) noexcept
{
    const int L = buffer.getLength();
    const float* data = buffer.getData();
    const float gain = runGains[(size_t) j];

    for (uint32_t mask = nearVoices; mask != 0;)
    {
        const int k = 31 - __builtin_clz (mask);
        mask &= ~(1u << k);

        auto& voice = voices[(size_t) k];
        out += voice.processActive (data, L) * gain;

        if (voice.age >= voice.length)
        {
            voice.reset();
            activeMask &= ~(1u << k);
            nearVoices &= ~(1u << k);
            --active;
        }
    }

    return out;
}

float SK_GrainPool::process (const SK_GrainRecorder& buffer, const SK_GrainScheduler& scheduler, double) noexcept
{
    const int L = buffer.getLength();
    const int W = buffer.getWriteIndex();
    const float* data = buffer.getData();
    const float span = (float) L;

    int len = scheduler.grainLength;
    if (len >= L)  len = L - 1;
    if (len <= 0)  len = (int) (rate * 16.0 / 1000.0);

    const float pos = juce::jlimit (-1.0f, 1.0f, position + positionModulation);
    const int offset = (int) std::floor (std::abs (pos) * span);
    const bool reverse = position < 0.0f;

    const float speed = stretchSpeed();

    const float target = active > 2 ? gainTable[(size_t) (active - 1)] : 1.0f;
    outputGain += (target - outputGain) * 0.0005f;

    float out = 0.0f;

    // With no start due this sample only the active voices do work: the same
    // sums in the same (descending) order, and the playhead walk on its own.
    if (countdown != 0)
    {
        if (speed != 0.0f)
            advancePlayheads (speed, span);

        const uint32_t inUse = slots >= 32 ? 0xffffffffu : ((1u << slots) - 1u);

        for (uint32_t m = activeMask & inUse; m != 0;)
        {
            const int k = 31 - __builtin_clz (m);
            m &= ~(1u << k);

            auto& voice = voices[(size_t) k];
            out += voice.processActive (data, L) * outputGain;

            if (voice.age >= voice.length)
            {
                voice.reset();
                activeMask &= ~(1u << k);
                --active;
            }
        }

        countdown = std::max (0, countdown - 1);
        return out;
    }

    // The shared playhead advances once per slot, kept in a register rather
    // than stored back for every slot; a speed of 0 leaves every playhead as
    // it is, so that walk is skipped.
    float shared = stretchPlayheads[0];
    const bool moving = speed != 0.0f;

    for (int k = slots - 1; k >= 0; --k)
    {
        float playhead;

        if (perGrainStretch)
        {
            auto& own = stretchPlayheads[(size_t) k];

            if (moving)
            {
                own += speed;
                if (own >= span || own < 0.0f)
                    own = SK_GrainVoice::wrapPosition (own, span);
            }

            playhead = own;
        }
        else
        {
            if (moving)
            {
                shared += speed;
                if (shared >= span || shared < 0.0f)
                    shared = SK_GrainVoice::wrapPosition (shared, span);
            }

            playhead = shared;
        }

        auto& voice = voices[(size_t) k];

        if (voice.active)
        {
            out += voice.process (data, L) * outputGain;

            if (voice.age >= voice.length)
            {
                voice.reset();
                activeMask &= ~(1u << k);
                --active;
            }
        }
        else if (countdown == 0 && active < scheduler.maxActiveGrains)
        {
            int n = len + (int) ((float) (scheduler.maxLength - len) * sizeModulation);
            n = juce::jlimit (scheduler.minLength, scheduler.maxLength, n);
            if (n > 0)
                voice.setLength (n);

            float p = pitchModulation + pitchRatio * pitchModulationRatio;
            p = p < 0.0625f ? 0.0625f : std::min (16.0f, p);

            float a = stretchActive ? playhead : pitchReadAhead (voice.length, p);
            if (a >= span)
                a = SK_GrainVoice::wrapPosition (a, span);

            voice.start (a, offset, p, legacy, W, L, reverse);

            const int gap = (int) juce::jlimit ((double) scheduler.minLength, (double) scheduler.maxLength,
                                                scheduler.spacing);
            countdown += gap;
            activeMask |= 1u << k;
            ++active;
            ++grainStarts;
        }
    }

    if (! perGrainStretch)
        stretchPlayheads[0] = shared;

    countdown = std::max (0, countdown - 1);
    return out;
}
