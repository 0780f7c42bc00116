#include "SK_SpringyReverb.h"
#include "SK_Denormals.h"
#include "SK_FloorGuard.h"
#include "SK_OnePoleFilter.h"
#include "SK_SmoothedDelayWrite.h"

#include <cmath>

SK_SpringyReverb::SK_SpringyReverb()
{
    for (auto* l : { &line1, &line2 })
    {
        l->sampleRate = sampleRate;
        l->size = 2205;
        l->prepare();
    }

    setSampleRate (44100.0);
}

void SK_SpringyReverb::setSampleRate (double fs)
{
    if (! (fs > 0.0))
        return;

    sampleRate = fs;

    for (auto& m : mod)
        m.setSampleRate (fs);

    mod[0].rate = 1.0f / 1.5f;
    mod[1].rate = 1.0f / 1.6f;

    highPass.setParameters (SK_BiquadFilter::highpass, 40.0 / fs, 0.707, 0.0);
    tone.setParameters (SK_BiquadFilter::lowpass, 5000.0 / fs, 0.707, 0.0);

    for (size_t k = 0; k < loopAllpass.size(); ++k)
        loopAllpass[k].setLength ((int) ((double) loopAllpassMs[k] * fs * 0.001));

    for (auto* l : { &line1, &line2 })
    {
        l->prepare (fs, 50.0);
    }

    line1.targetDelay = (float) (line1Ms * fs * 0.001);
    line2.targetDelay = (float) (line2Ms * fs * 0.001);

    inputFilter.sampleRate = fs;
    inputFilter.setCutoff (20.0f);

    freeze.setTimeAndStart (0.001f, fs, 0.0f);
}

void SK_SpringyReverb::reset() noexcept
{
    line1.clear();
    line2.clear();
    f = 0.0f;
}

void SK_SpringyReverb::setTone (float hz) noexcept
{
    // The biquad is designed from hz / fs with no cap of its own; above the
    // Nyquist range its poles leave the unit circle (a2 near 5.6 at 16 kHz and
    // 22.05 kHz). The kit's one-pole cut-off rule keeps it stable.
    const float fc = SK_OnePoleFilter::clampCutoff (sampleRate, hz);
    tone.setParameters (SK_BiquadFilter::lowpass, (double) fc / sampleRate, 0.707, 0.0);
}

void SK_SpringyReverb::setModulation (float v) noexcept
{
    mod[0].rate = 1.0f / (1.5f - 0.75f * v);
    mod[1].rate = 1.0f / (1.6f - 0.8f * v);
    depth = v;
}

void SK_SpringyReverb::setLowCut (float hz) noexcept
{
    inputFilter.setCutoff (hz);
}

void SK_SpringyReverb::setFreeze (bool on) noexcept
{
    const float t = on ? 1.0f : 0.0f;
    if (freeze.target != t)
        freeze.target = t;
}

void SK_SpringyReverb::setRandomSeed (juce::int64 seed)
{
    mod[0].setRandomSeed (seed);
    mod[1].setRandomSeed (seed + 1);
}

float SK_SpringyReverb::runCascade (int firstStage, float u) noexcept
{
    const float c = chirp;
    auto* s = stage.data() + firstStage;

    for (int n = 0; n < stagesPerCascade; ++n)
    {
        auto& st = s[n];
        const float y = skFlushTinyOrInvalid (-c * (u + st.y4) - st.x4);
        st.x4 = st.x3; st.x3 = st.x2; st.x2 = st.x1; st.x1 = u;
        st.y4 = st.y3; st.y3 = st.y2; st.y2 = st.y1; st.y1 = y;
        u = y;
    }

    return u;
}

float SK_SpringyReverb::loopAllpassStep (int k, float input) noexcept
{
    auto& ap = loopAllpass[(size_t) k];
    const float w = ap.buffer[(size_t) ap.writeIndex];
    const float v = skFlushDenormal (0.6f * w + input);
    ap.buffer[(size_t) ap.writeIndex] = v;
    ap.writeIndex = (ap.writeIndex + 1) % ap.length;
    return w - 0.6f * v;
}

void SK_SpringyReverb::processSample (float* left, float* right, float g, float wet, int i) noexcept
{
    const float dryL = skFiniteOrZero (left[i]);
    const float dryR = skFiniteOrZero (right[i]);
    const float msToSamples = (float) (sampleRate * 0.001);

    const float e = freeze.tick();
    const bool frozen = e != 0.0f;

    x = inputFilter.processHighpass (dryL + dryR) * (1.0f - e) * 0.5f;

    // The kit's random source draws a new target at its own rate (set by Mod)
    // and glides there; without the draws both lines would stay put whatever
    // Mod says.
    const float r1 = mod[0].tick();
    const float r2 = mod[1].tick();
    line1.targetDelay = (line1Ms + skFloorGuard (2.17f * depth * r1)) * msToSamples;
    line2.targetDelay = (line2Ms - skFloorGuard (2.17f * depth * r2)) * msToSamples;

    const float o = std::tanh ((frozen ? 1.0f : skFiniteOrZero (g)) * f + x);
    const float chirped = runCascade (0, o);

    const float d1 = SK_SmoothedDelayWrite (line1, chirped, 0.0f);
    const float h1 = (float) highPass.processSample ((double) d1);
    const float t = (1.0f - e) * h1 + e * d1;

    const float a1 = loopAllpassStep (1, loopAllpassStep (0, t));

    const float d2 = SK_SmoothedDelayWrite (line2, a1 + x, 0.0f);
    const float h2 = (float) tone.processSample ((double) d2);
    const float L = (1.0f - e) * h2 + e * d2;

    f = loopAllpassStep (3, loopAllpassStep (2, L));

    const double y = runCascade (stagesPerCascade, L + t);

    left[i] = (float) ((double) dryL * (1.0 - wet) + y * wet);
    right[i] = (float) ((double) dryR * (1.0 - wet) + y * wet);
}

void SK_SpringyReverb::process (float* left, float* right, float g, float wet, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    for (int i = 0; i < count; ++i)
        processSample (left, right, g, wet, i);
}
