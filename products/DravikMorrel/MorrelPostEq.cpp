/*
 * Runs a channel's samples through an input gain, five filters in series and an output gain, then
 * crossfades the result with the dry input. Preparing sets the filters flat, so band amounts have
 * to be mapped again afterwards. Each block first asks whether the equaliser is awake, which also
 * clears old state after a rest. A stereo block takes both channels through the same arithmetic as
 * two vector lanes, loading the state before the loop and storing it after.
 */
#include "MorrelPostEq.h"
#include "MorrelSvfLanes.h"

#include "SK_SimdClones.h"

#include <cmath>

// A zero, negative, infinite or NaN rate leaves the previous set-up untouched. Smoother targets
// are kept; only their values restart, so the gains glide up again from 0.
void MorrelPostEq::prepare (double fs) noexcept
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    // Keeps cutoffs below half the sample rate: at 8000 Hz the cap is 3440 Hz, which pulls the
    // 5000 Hz shelf down. From 44100 Hz on, no band reaches the cap.
    const double cap = fs < 44100.0 ? 0.43 * fs : 19000.0;

    for (int k = 0; k < numBands; ++k)
    {
        auto& f = bands[(size_t) k];
        const auto& row = bandTable[(size_t) k];
        f.prepare (fs);
        f.type = row.type;
        f.gainDb = 0.0;
        f.q = row.q;
        f.cutoff = juce::jlimit (1.0, cap, (double) row.frequency);
        // Comes last because it works from the fields set above.
        f.updateCoefficients();
    }

    // At 48 kHz this is exp(-2π / 480), about 0.987: after 480 samples, or 10 ms, some 0.2 % of
    // the distance to the target is left.
    const auto coefficient = (double) std::exp (-6.2831855f / (float) (fs * 0.01));

    for (auto* s : { &inputGain, &outputGain, &onOff })
    {
        s->coefficient = coefficient;
        s->complement = 1.0 - coefficient;
        s->value = 0.0;
    }

    historyStale = false;
}

bool MorrelPostEq::wake() noexcept
{
    // The fade shrinks by a constant factor, so it reaches exactly 0 only by underflow, roughly a
    // second after switching off at 48 kHz. That relies on the denormal flushing set up in
    // processBlock; otherwise rounding could hold it at a tiny value.
    if (onOff.target == 0.0 && onOff.value == 0.0)
    {
        historyStale = true;
        return false;
    }

    if (historyStale)
    {
        for (auto& f : bands)
            f.reset();

        // The on/off value needs no reset: it was 0 when the rest began, and nothing has ticked it
        // since.
        inputGain.value = outputGain.value = 0.0;
        historyStale = false;
    }

    return true;
}

// The share scales a signed maximum: 0.5 on band 1 gives 0.5 * -10 = -5 dB. An index outside the
// table is ignored.
void MorrelPostEq::setBandAmount (int band, float amount) noexcept
{
    if (! juce::isPositiveAndBelow (band, numBands))
        return;

    auto& f = bands[(size_t) band];
    f.gainDb = (double) (amount * bandTable[(size_t) band].maxGainDb);
    f.updateCoefficients();
}

void MorrelPostEq::processChannel (juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    // The channel is tested first, so an invalid one does not touch the wake state.
    if (! juce::isPositiveAndBelow (channel, buffer.getNumChannels()) || ! wake())
        return;

    buffer.setNotClear();
    auto* samples = buffer.getWritePointer (channel);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
        samples[i] = processSample (samples[i]);
}

// The two channels' band chains are long serial recursions; side by side the
// processor overlaps them.
SK_SIMD_CLONES_EXACT void MorrelPostEq::processPair (MorrelPostEq& a, float* xa, MorrelPostEq& b, float* xb, int n) noexcept
{
    // Both are asked before the test below, so that each one records its rest or clears its old
    // state.
    const bool aAwake = a.wake();
    const bool bAwake = &a == &b ? aAwake : b.wake();

    // With just one awake, both lanes still run. The resting lane has an on/off weight of 0 and so
    // returns its input, and its stale mark stays set, so it is cleared at its own next wake.
    if (! aAwake && ! bAwake)
        return;

    // One shared equaliser cannot fill two lanes, as the second store would overwrite the first.
    // The buffers run in turn, the second continuing from the state the first left.
    if (&a == &b)
    {
        for (int i = 0; i < n; ++i)
            xa[i] = a.processSample (xa[i]);
        for (int i = 0; i < n; ++i)
            xb[i] = a.processSample (xb[i]);
        return;
    }

    // The two channels as the lanes of double vectors: the same operations
    // in the same order as processSample, so the same bits.
    using namespace morrel::lanes;

    // Two smoothers ticking in step, a in one lane and b in the other. They are working copies,
    // and store writes back only the value, the one member that tick changes.
    struct GlideLanes
    {
        D value, coefficient, complement, target;

        GlideLanes (const Smoother& sa, const Smoother& sb) noexcept
            : value (pairD (sa.value, sb.value)), coefficient (pairD (sa.coefficient, sb.coefficient)),
              complement (pairD (sa.complement, sb.complement)), target (pairD (sa.target, sb.target)) {}

        D tick() noexcept   { value = value * coefficient + complement * target; return value; }
        void store (Smoother& sa, Smoother& sb) const noexcept   { sa.value = laneA (value); sb.value = laneB (value); }
    };

    GlideLanes in (a.inputGain, b.inputGain), out (a.outputGain, b.outputGain), onOff (a.onOff, b.onOff);
    MorrelSvfLanes b0 (a.bands[0], b.bands[0]), b1 (a.bands[1], b.bands[1]), b2 (a.bands[2], b.bands[2]),
        b3 (a.bands[3], b.bands[3]), b4 (a.bands[4], b.bands[4]);

    for (int i = 0; i < n; ++i)
    {
        const D x = widen (pair (xa[i], xb[i]));
        // Narrowing before the first band matches the float cast in processSample. The innermost
        // call is band 0, so the bands run in table order.
        const V v = b4.process (b3.process (b2.process (b1.process (b0.process (narrow (in.tick() * x))))));
        const D g = out.tick();
        const D e = onOff.tick();
        // Keep this grouping: multiplying in another order could round differently from
        // processSample.
        const V y = narrow (g * widen (v) * e + (allD (1.0) - e) * x);
        xa[i] = laneA (y);
        xb[i] = laneB (y);
    }

    // Without these stores the next block would resume from the state before this one and click.
    in.store (a.inputGain, b.inputGain);
    out.store (a.outputGain, b.outputGain);
    onOff.store (a.onOff, b.onOff);
    b0.store (a.bands[0], b.bands[0]);
    b1.store (a.bands[1], b.bands[1]);
    b2.store (a.bands[2], b.bands[2]);
    b3.store (a.bands[3], b.bands[3]);
    b4.store (a.bands[4], b.bands[4]);
}
