#include "SK_ChordComb.h"
#include "SK_Denormals.h"
#include "SK_SmootherSettled.h"

#include <cmath>

void SK_ChordComb::setSampleRate (double fs)
{
    rate = fs;
    line.sampleRate = fs;
    line.size = (int) (fs * 0.16);
    line.prepare();

    delaySmoother.setTime (0.01f, fs);
    baseSmoother.setTime (0.1f, fs);
    offsetSmoother.setTime (0.1f, fs);
    for (auto* s : { &delaySmoother, &baseSmoother, &offsetSmoother })
        s->value = s->target = 0.0f;

    feedback = 0.98f;
    lowpass = 0.0f;
    tunedNote = std::numeric_limits<int>::min();
    setDelayTime (periodMs (60.0));
}

double SK_ChordComb::periodMs (double note) noexcept
{
    return 1000.0 / (440.0 * std::pow (2.0, (note - 69.0) / 12.0));
}

void SK_ChordComb::setNote (int note) noexcept
{
    if (note == tunedNote && rate == tunedRate && baseSmoother.target == delay)
        return;

    setDelayTime (periodMs ((double) note));
    tunedNote = note;
    tunedRate = rate;
}

void SK_ChordComb::setDelayTime (double ms) noexcept
{
    delayTime = (float) ms;
    delay = (float) (int) (ms * rate / 1000.0);

    if (baseSmoother.target != delay)
        baseSmoother.target = delay;
}

float SK_ChordComb::guardDelay (float d) noexcept
{
    return (std::isfinite (d) && (double) d > -9.94626945e17) ? d : 0.0f;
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
    line.write (skFlushDenormal (lowpass * feedback + x));
    return y;
}

void SK_ChordComb::processBlock (const float* x, const float* damping, float* acc, float scale, int n) noexcept
{
    auto offsetS = offsetSmoother, baseS = baseSmoother, delayS = delaySmoother;
    float* data = line.buffer.data();
    const int size = line.size;
    int w = line.writeIndex;
    float lp = lowpass;
    const float fb = feedback;

    // Settled glides give the same delay every sample.
    if (skIsSettled (offsetS) && skIsSettled (baseS) && delayS.target == baseS.value + offsetS.value
        && skIsSettled (delayS))
    {
        const float delayNow = guardDelay (delayS.value);

        for (int j = 0; j < n; ++j)
        {
            const float y = SK_DelayLine::readFractionalAt (data, size, w, delayNow);
            const float d = damping[j];
            lp = d < fullDamping ? (1.0f - d) * y + d * lp : 0.0f;
            w = SK_DelayLine::writeAt (data, size, w, skFlushDenormal (lp * fb + x[j]));
            acc[j] += y * scale;
        }

        line.writeIndex = w;
        lowpass = lp;
        return;
    }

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

    offsetSmoother = offsetS;
    baseSmoother = baseS;
    delaySmoother = delayS;
    line.writeIndex = w;
    lowpass = lp;
}
