/*
 * Turns resistor and capacitor values into filter corners and op-amp gains, then runs one sample
 * at a time through clipping, tone and output stages. prepare restores the default parts and the
 * zero-drive gain, so setControls has to follow it to bring the knob settings back. processSample
 * advances all filter, smoother and fade state, so one object serves one audio channel.
 */
#include "Z9300OverdrivePedal.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double opAmpOutputHz = 17683.883;
constexpr double supplyVolts = 9.0;

// Corner of an RC pair in Hz: 1e3 ohms with 47e-9 farads gives about 3386 Hz.
inline float cornerOf (double r, double c)
{
    return (float) (1.0 / (2.0 * pi * r * c));
}

// The rails are uneven, 7.65 V up and -7.47 V down, so the two half-waves are limited at different
// levels.
void setUpStage (SK_OpAmpStage& stage, double fs)
{
    stage.setSampleRate (fs);
    stage.supply = supplyVolts;
    stage.positiveRail = supplyVolts * (double) 0.85f;
    stage.negativeRail = supplyVolts * (double) -0.83f;
    stage.outputFilter.setCutoff ((float) opAmpOutputHz);
}

void setUp (SK_OnePoleFilter& f, double fs, float hz)
{
    f.sampleRate = fs;
    f.setCutoff (hz);
}
}

Z9300OverdrivePedal::Z9300OverdrivePedal()
{
    clippingAmp.name = "Clipping Amp";
    toneAmp.name = "Tone Amp";
    clipper.setDiode (3.5e-11, (double) 1.24f, (double) 0.0284f, 64900.0);
    clipper.lowerRail = -5.0;
    clipper.upperRail = 5.0;
}

Z9300OverdrivePedal::~Z9300OverdrivePedal() = default;

void Z9300OverdrivePedal::setComponentDefaults() noexcept
{
    Rin = 446e3; Cin = 27e-9;
    Rc = 10e3; Cc = 1e-6;
    Ra = 1e3; attackCapacitor = 47e-9;
    Rf = 10e3; drivePot = 500e3; Cf = 47e-12;
    Rt1 = 1e3; Ct1 = 220e-9;
    Rt2 = 220.0; Ct2 = 220e-9;
    Rtone = 3900.0;
    Ro1 = 10e3; Ro2 = 10e3; Co = 10e-6;
    Rs = 100.0;
}

void Z9300OverdrivePedal::prepare (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    sampleRate = fs;
    setComponentDefaults();
    inputGain = 1.0;

    setUpStage (clippingAmp, fs);
    // Equals what setControls gives at drive 0: 10e3 / 1e3 + 1 = 11.
    clippingAmp.gain = (double) ((float) Rf / (float) Ra + 1.0f);
    setUpStage (toneAmp, fs);

    // Pre-filter corner of the clipper follows the kit's cap.
    const double c = fs < 44100.0 ? 0.43 * fs : 19000.0;
    // The corner has to stay below fs / 2, where the tangent blows up; at 44100 Hz it is 19000 Hz
    // and alpha comes to about 0.82.
    const double g = std::tan (c * pi / fs);
    clipper.alpha = g / (g + 1.0);
    clipper.setDiode (3.5e-11, (double) 1.24f, (double) 0.0284f, 64900.0);
    clipper.state = 0.0;
    clipper.buildTable();

    for (auto* s : { &levelSmoother, &toneSmoother, &powerSmoother })
    {
        s->setTime (0.01f, fs);
        s->value = 0.0f;
    }

    // About 297 Hz, the sweep's lowest position. setControls later moves toneSweep only; toneSplit
    // stays here.
    const double toneSweepHz = 1.0 / (2.0 * pi * (Rt1 + Rt2) * (Ct1 + Ct2));
    setUp (inputCoupling, fs, cornerOf (Rin, Cin));
    setUp (secondCoupling, fs, cornerOf (Rc, Cc));
    setUp (attackFilter, fs, cornerOf (Ra, attackCapacitor));
    setUp (driveLowpass, fs, cornerOf (Rf, Cf));
    setUp (toneSection1, fs, cornerOf (Rt1, Ct1));
    setUp (toneSection2, fs, cornerOf (Rt2, Ct2));
    setUp (toneSweep, fs, (float) toneSweepHz);
    setUp (toneSplit, fs, (float) toneSweepHz);
    setUp (outputDcBlock, fs, cornerOf (Ro1 * Ro2 / (Ro1 + Ro2), Co));

    fadeRunning = true;
    fadeCounter = 0;
    // Ten milliseconds in samples: 480 at 48 kHz, so fadeStep is 1/480.
    fadeLength = (int32_t) std::lround (fs * 10.0 * 0.001);
    fadeStep = fadeLength > 0 ? 1.0f / (float) fadeLength : 1.0f;
}

void Z9300OverdrivePedal::setControls (int attackIndex, float drive, float tone, float level) noexcept
{
    attackIndex = std::clamp (attackIndex, 0, numAttackCapacitors - 1);
    // Finiteness is tested first because std::clamp would hand a NaN straight through.
    drive = std::isfinite (drive) ? std::clamp (drive, 0.0f, 1.0f) : 0.0f;
    tone = std::isfinite (tone) ? std::clamp (tone, 0.0f, 1.0f) : 0.0f;
    level = std::isfinite (level) ? std::clamp (level, 0.0f, 1.0f) : 0.0f;

    attackCapacitor = attackCapacitors[attackIndex];
    attackFilter.setCutoff (cornerOf (Ra, attackCapacitor));

    // Exponential taper from 0 to 1: drive 0.5 gives 9 * 0.0125 - 0.0125 = 0.1, hence Rd = 60e3
    // and a gain of 61.
    const float td = std::pow (81.0f, drive) * 0.0125f - 0.0125f;
    driveTaper = td;
    const double Rd = (double) td * drivePot + Rf;
    clippingAmp.gain = (double) ((float) (Rd / Ra) + 1.0f);
    // More drive darkens the sound: the corner is about 6.6 kHz at full drive, while the 339 kHz
    // computed at drive 0 is held to 19 kHz.
    driveLowpass.setCutoff (std::clamp (cornerOf (Rd, Cf), 20.0f, 19000.0f));

    const float tt = std::pow (16.0f, tone) * 0.06666667f - 0.06666667f;
    toneTaper = tt;
    if (toneSmoother.target != tt)
        toneSmoother.target = tt;
    // As tone rises, open falls from 1 to 0 and takes the sweep corner from about 297 Hz to 3.3
    // kHz.
    const double open = 1.0 - (double) tt;
    toneSweep.setCutoff ((float) (1.0 / (2.0 * pi * (open * Rt1 + Rt2) * (open * Ct1 + Ct2))));
    toneAmp.gain = (double) ((float) (((double) tt * Rt2 + Rtone) / Rt1) + 1.0f);

    const float levelTarget = level * 0.5f;
    if (levelSmoother.target != levelTarget)
        levelSmoother.target = levelTarget;
}

float Z9300OverdrivePedal::processSample (float x) noexcept
{
    x = skFiniteOrZero (x);
    const float u = (float) ((double) x * inputGain);

    const float h1 = inputCoupling.processHighpass (u);
    const float h2 = secondCoupling.processHighpass (h1);
    const float h3 = attackFilter.processHighpass (h2);

    const float c = clippingAmp.processSample (h3, 0);
    const float d = clipper.lookup (c);
    const float e = driveLowpass.processLowpass (d);

    // The clipped path blended with the clean signal from before the attack filter.
    const float m = (float) ((double) 0.43f * e + (double) 0.63f * h2);

    const float t1 = toneSection1.processLowpass (m);
    const float t2 = toneSweep.processLowpass (t1);
    const float t3 = toneSplit.processHighpass (m);

    const float s = toneSmoother.tick();
    // k runs from 0.25 to 1, so full tone removes the swept low-pass t2 from the mix and leaves t3
    // and half of t1.
    const float k = 0.75f * s + 0.25f;
    const float v = levelSmoother.tick();

    const float w = toneSection2.processLowpass (t3 * k + (1.0f - k) * t2 + 0.5f * t1);
    const float q = toneAmp.processSample (w, 1);

    float y = (float) ((double) q * v * (Ro2 / (Ro2 + Rs)));
    // Subtracting the low-passed signal makes a high-pass at about 3.2 Hz, which removes the
    // offset left by uneven clipping.
    y = (y - outputDcBlock.processLowpass (y)) * 1.122018f;

    float f = 1.0f;
    // Runs once after each prepare and scales the effect only, not the dry share; afterwards f
    // stays 1.
    if (fadeRunning)
    {
        ++fadeCounter;
        f = (float) fadeCounter * fadeStep;
        if (fadeCounter >= fadeLength)
        {
            fadeRunning = false;
            fadeLength = 0;
        }
    }

    const float p = powerSmoother.tick();
    // With p at 0 this returns the cleaned input, though the whole circuit above has still run and
    // kept its states current.
    return f * skFiniteOrZero (y) * p + (1.0f - p) * x;
}
