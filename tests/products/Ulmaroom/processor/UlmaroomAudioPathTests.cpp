/*
 * Plays the processor, and in places its engine set directly, block by block and checks the dry
 * and wet paths, mono input, HQ, restored state, allocations and what happens to the tails. A
 * processor test sets parameters, runs blocks so that they take effect, then measures the output
 * or reads internals through UlmaroomProcessorTestAccess. Tests that compare two whole reverbs
 * sample for sample give both the same random seeds first, since different modulation would make
 * them differ. The last two tests compare the engine set's block forms of the pre-delay and the
 * output stage with separate reference steps.
 */
#include "UlmaroomTestSupport.h"
#include "AllocationCounter.h"
#include "UlmaroomEngineSet.h"
#include "UlmaroomSoftClip.h"

#include <cstring>
#include <limits>

using namespace ulmaroomtest;

namespace
{
    // A play head whose transport the test starts and stops.
    struct TestPlayHead : juce::AudioPlayHead
    {
        // Builds a new position on each call, so a change of `playing` is seen the next time the
        // processor asks.
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setBpm (120.0);
            return info;
        }

        bool playing = false;
    };

    // Renders one continuous burst signal into a single buffer, so two processors can be compared
    // over the whole run. The processor must already be prepared, because the burst takes its rate
    // from it.
    juce::AudioBuffer<float> renderBurst (UlmaroomAudioProcessor& p, int blocks, int block)
    {
        juce::AudioBuffer<float> out (2, blocks * block), buffer (2, block);
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            fillBurst (buffer, (juce::int64) b * block, p.getCurrentSampleRate());
            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, b * block, buffer, ch, 0, block);
        }

        return out;
    }
}

TEST (UlmaroomAudioPath, MixZeroSetBeforeTheFirstBlockIsBitIdenticalToTheInput)
{
    for (int algorithm = 0; algorithm < numAlgorithms; ++algorithm)
    {
        SCOPED_TRACE (algorithmNames[(size_t) algorithm]);
        UlmaroomAudioProcessor p;
        setAlgorithm (p, algorithm);
        p.prepareToPlay (44100.0, 300);
        // Set after prepare but before any audio. Block 0 is compared as well, so a fade down from
        // the default mix would fail here.
        param (p, MIX)->setValue (0.0f);

        juce::AudioBuffer<float> buffer (2, 300), input (2, 300);
        juce::MidiBuffer midi;

        for (int b = 0; b < 20; ++b)
        {
            fillBurst (buffer, (juce::int64) b * 300, 44100.0);
            input.makeCopyOf (buffer);
            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 300; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << b;
        }
    }
}

TEST (UlmaroomAudioPath, MixAtOneHundredGivesTheWetChainOnly)
{
    // With a 100 ms pre-delay the wet chain is silent for 100 ms after the
    // input starts: at Mix 100 so is the output.
    UlmaroomAudioProcessor p;
    param (p, MIX)->setValue (1.0f);
    // The parameter takes a normalised value, so its own range converts the 100 ms.
    param (p, PRED)->setValue (param (p, PRED)->range.convertTo0to1 (100.0f));
    p.prepareToPlay (48000.0, 480);
    // 20 blocks of 10 ms run without a burst, so the burst below starts on a processor that has
    // already played for 200 ms with these settings.
    play (p, 20, 480);

    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;

    // Nine blocks of 480 samples are 90 ms, which stays inside the 100 ms pre-delay.
    for (int b = 0; b < 9; ++b)
    {
        fillBurst (buffer, (juce::int64) b * 480, 48000.0);
        p.processBlock (buffer, midi);
        EXPECT_LT (buffer.getMagnitude (0, 480), 1.0e-6f) << "block " << b;
    }

    // Now the delayed burst has to arrive. Without this check, an output that was silent for good
    // would pass the loop above.
    EXPECT_GT (play (p, 40, 480), 1.0e-4);
}

TEST (UlmaroomAudioPath, MonoInputPlaysLikeTheSameSignalInBothChannels)
{
    UlmaroomAudioProcessor mono, stereo;
    juce::AudioProcessor::BusesLayout monoLayout;
    monoLayout.inputBuses.add (juce::AudioChannelSet::mono());
    monoLayout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout is chosen before prepareToPlay, and the stereo instance keeps its default one.
    ASSERT_TRUE (mono.setBusesLayout (monoLayout));

    for (auto* p : { &mono, &stereo })
    {
        p->prepareToPlay (48000.0, 256);
        // Both instances need the same seed, otherwise their random modulation would differ and
        // the exact comparison below would fail.
        UlmaroomProcessorTestAccess (*p).setRandomSeeds (3);
    }

    juce::AudioBuffer<float> a (2, 256), b (2, 256);
    juce::MidiBuffer midi;

    for (int block = 0; block < 40; ++block)
    {
        fillBurst (a, (juce::int64) block * 256, 48000.0);
        a.copyFrom (1, 0, a, 0, 0, 256);
        b.makeCopyOf (a);
        // Comes after the copy into b, so only the mono instance sees an empty second channel. If
        // it read that channel, its output would differ from the stereo instance's.
        a.applyGain (1, 0, 256, 0.0f);          // the host's unused second channel

        mono.processBlock (a, midi);
        stereo.processBlock (b, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "block " << block;
    }

    // With Mix 0 both output channels carry the input.
    param (mono, MIX)->setValue (0.0f);
    // 10 blocks of 256 samples, about 53 ms, let the mix reach 0 before the channels are compared
    // exactly.
    play (mono, 10, 256);
    fillBurst (a, 0, 48000.0);
    // The right input is empty, so an equal right output can only come from the left input.
    a.clear (1, 0, 256);
    mono.processBlock (a, midi);

    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (a.getSample (0, i), a.getSample (1, i));
}

TEST (UlmaroomAudioPath, HqReportsTheRoundedOversamplerLatencyAndOnlyAtOne)
{
    UlmaroomAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    UlmaroomProcessorTestAccess access (p);
    EXPECT_EQ (p.getLatencySamples(), 0);

    // The host takes whole samples while the oversampler's latency can be fractional, so the
    // expected value is rounded.
    const auto expected = juce::roundToInt (access.oversampler().getLatencyInSamples());
    // With an expected latency of 0, the checks below could not tell HQ on from HQ off.
    ASSERT_GT (expected, 0);

    param (p, HQ)->setValue (1.0f);
    // One block has to run before the new HQ value shows in isHqActive and the engine rate.
    play (p, 1);
    EXPECT_TRUE (p.isHqActive());
    EXPECT_DOUBLE_EQ (access.engineRate(), 96000.0);
    // The latency is read only after the pending host updates have been applied, here and again
    // after switching back.
    p.applyHostUpdates();
    EXPECT_EQ (p.getLatencySamples(), expected);

    param (p, HQ)->setValue (0.99f);
    play (p, 1);
    EXPECT_FALSE (p.isHqActive());
    EXPECT_DOUBLE_EQ (access.engineRate(), 48000.0);
    p.applyHostUpdates();
    EXPECT_EQ (p.getLatencySamples(), 0);
}

// An HQ switch restarts the set it switches to, each engine that is not
// selected then only when it is: what it plays is what it would have played
// had the whole set been restarted at the switch, and none of the tail it
// held before.
TEST (UlmaroomAudioPath, AnEngineRestartedWhenSelectedPlaysAsIfRestartedAtTheSwitch)
{
    UlmaroomEngineValues values;
    values.decayMs = 2000.0f;
    values.mod = 0.4f;
    values.toneHz = 9000.0f;

    for (int algorithm = hall; algorithm < numAlgorithms; ++algorithm)
    {
        SCOPED_TRACE (algorithmNames[(size_t) algorithm]);
        UlmaroomEngineSet lazy, whole, untouched;
        juce::AudioBuffer<float> buffer (2, 256);
        std::vector<float> out[3];

        for (auto* set : { &lazy, &whole, &untouched })
        {
            set->setSampleRate (96000.0);
            // With equal seeds the three sets start out identical, so later differences come only
            // from how each is restarted.
            set->setRandomSeed (5);
            set->prepareAlgorithm (algorithm, values);

            // The engine rings from a burst (a tenth of a second).
            for (int b = 0; b < 40; ++b)
            {
                fillBurst (buffer, (juce::int64) b * 256, 96000.0);
                set->processAlgorithm (algorithm, buffer.getWritePointer (0), buffer.getWritePointer (1), 0.6f, 256);
            }
        }

        // The restart is told that room is selected, so the engine under test is left stale;
        // restartIfStale then does what selecting it later would do.
        lazy.restart (room);
        lazy.restartIfStale (algorithm);
        // Setting the rate again, even to the same value, restarts the whole set at once and gives
        // the reference. `untouched` gets neither call and keeps ringing.
        whole.setSampleRate (96000.0);

        const std::array<UlmaroomEngineSet*, 3> sets { &lazy, &whole, &untouched };

        for (size_t k = 0; k < sets.size(); ++k)
        {
            sets[k]->prepareAlgorithm (algorithm, values);

            for (int b = 0; b < 40; ++b)
            {
                // The input is silent, so whatever an engine still holds from the burst shows in
                // the output.
                buffer.clear();
                sets[k]->processAlgorithm (algorithm, buffer.getWritePointer (0), buffer.getWritePointer (1), 0.6f, 256);
                out[k].insert (out[k].end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + 256);
                out[k].insert (out[k].end(), buffer.getReadPointer (1), buffer.getReadPointer (1) + 256);
            }
        }

        EXPECT_EQ (out[0], out[1]);
        // The control: if the burst had left no tail, the equality above would hold without any
        // restart having worked.
        EXPECT_NE (out[0], out[2]);
    }
}

TEST (UlmaroomAudioPath, HqRestoredBeforeTheFirstPrepareRendersLikeHqSwitchedOnAfterIt)
{
    // Restored state: HQ on before prepareToPlay at 48 kHz.
    UlmaroomAudioProcessor restored;
    {
        // The source is never prepared, so its state carries the HQ parameter and nothing that
        // depends on a rate.
        UlmaroomAudioProcessor source;
        param (source, HQ)->setValue (1.0f);
        const auto state = stateOf (source);
        restored.setStateInformation (state.getData(), (int) state.getSize());
    }
    restored.prepareToPlay (48000.0, 512);
    UlmaroomProcessorTestAccess restoredAccess (restored);
    EXPECT_TRUE (restored.isHqActive());
    EXPECT_DOUBLE_EQ (restoredAccess.engineRate(), 96000.0);
    EXPECT_DOUBLE_EQ (restoredAccess.roomRate(), 96000.0);

    UlmaroomAudioProcessor switched;
    switched.prepareToPlay (48000.0, 512);
    // Set after prepare, so the switch itself happens inside the first rendered block.
    param (switched, HQ)->setValue (1.0f);

    // Seeded after both prepares and before any audio, so both renders start from the same random
    // state.
    restoredAccess.setRandomSeeds (11);
    UlmaroomProcessorTestAccess (switched).setRandomSeeds (11);

    const auto a = renderBurst (restored, 60, 512);
    const auto b = renderBurst (switched, 60, 512);
    // Read after the render, because this instance reaches the doubled rate only by processing.
    EXPECT_DOUBLE_EQ (UlmaroomProcessorTestAccess (switched).roomRate(), 96000.0);

    double energy = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << "channel " << ch << ", sample " << i;
            energy += (double) a.getSample (ch, i) * a.getSample (ch, i);
        }

    // Two silent renders would also be equal, so the energy shows that there was something to
    // compare.
    EXPECT_GT (energy, 1.0e-3);
}

TEST (UlmaroomAudioPath, NothingIsAllocatedAfterPrepareAlsoAcrossAlgorithmAndHqChanges)
{
    UlmaroomAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    TestPlayHead head;
    p.setPlayHead (&head);

    // Every algorithm once before counting, so lazily built state is out of the way.
    for (int algorithm = 0; algorithm < numAlgorithms; ++algorithm)
    {
        setAlgorithm (p, algorithm);
        play (p, 2, 512, true);
    }

    // Counting starts only after the buffers, the play head and the first pass over the algorithms
    // are done.
    AllocationCounter counter;

    for (int round = 0; round < 2; ++round)
        for (int algorithm = 0; algorithm < numAlgorithms; ++algorithm)
        {
            setAlgorithm (p, algorithm);
            // The parity flips between rounds, so each algorithm plays both ways: algorithm 3 has
            // HQ off in round 0 and on in round 1.
            param (p, HQ)->setValue ((algorithm + round) % 2 == 0 ? 1.0f : 0.0f);
            param (p, FREEZE)->setValue (algorithm % 3 == 0 ? 1.0f : 0.0f);
            param (p, PRED)->setValue (0.3f);
            param (p, DIFF)->setValue (0.4f);
            param (p, LIMIT)->setValue (algorithm % 2 == 0 ? 1.0f : 0.0f);
            // Algorithm 5 alone plays with Active off, so the steps before and after it cover
            // switching off and on again.
            param (p, ACTIVE)->setValue (algorithm == 5 ? 0.0f : 1.0f);
            param (p, PARAM1)->setValue ((float) algorithm / 10.0f);
            // Toggling at every step starts the transport at every second one, which brings the
            // clearing of the tails into the count.
            head.playing = ! head.playing;

            for (int b = 0; b < 4; ++b)
            {
                fillBurst (buffer, (juce::int64) b * 512, 48000.0);
                p.processBlock (buffer, midi);
            }

            // A block longer than announced runs in slices.
            juce::AudioBuffer<float> longBlock (buffer.getArrayOfWritePointers(), 2, 512);
            p.processBlock (longBlock, midi);
        }

    EXPECT_EQ (counter.count(), 0u);
    // `head` is declared after `p` and so is destroyed before it; the processor must not keep a
    // pointer to it.
    p.setPlayHead (nullptr);
}

TEST (UlmaroomAudioPath, BlocksLongerThanPreparedAndOfEverySizeStayFinite)
{
    for (const auto hq : { 0.0f, 1.0f })
    {
        UlmaroomAudioProcessor p;
        param (p, HQ)->setValue (hq);
        setAlgorithm (p, flow);
        p.prepareToPlay (44100.0, 1024);

        // Prepared for 1024, so 8192 is eight times the announced size, while 1 and 17 are far
        // below it.
        for (const auto block : { 1, 17, 1024, 8192 })
        {
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            fillBurst (buffer, 0, 44100.0);
            // One NaN at the start of each block. At block size 1 it is the whole left input.
            buffer.setSample (0, 0, std::numeric_limits<float>::quiet_NaN());
            p.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i))) << block;
        }
    }
}

TEST (UlmaroomAudioPath, SwitchingAlgorithmsKeepsEachTailButClearsSpringys)
{
    UlmaroomAudioProcessor p;
    param (p, MIX)->setValue (1.0f);
    p.prepareToPlay (48000.0, 512);
    UlmaroomProcessorTestAccess access (p);

    // Room rings, Hall plays silence for a while, Room comes back with its tail.
    setAlgorithm (p, room);
    play (p, 10, 512, true);
    setAlgorithm (p, hall);
    play (p, 4, 512);
    setAlgorithm (p, room);
    // Four blocks of silence went to Hall in between, so this sound can only be the tail Room
    // kept.
    EXPECT_GT (play (p, 4, 512), 1.0e-4);

    // Springy rings; selected again, its loops start clear.
    setAlgorithm (p, springy);
    play (p, 10, 512, true);
    // Shows that the loops hold something; otherwise the zero below would prove nothing.
    EXPECT_GT (access.springyLoopPeak(), 1.0e-4f);
    setAlgorithm (p, hall);
    play (p, 1, 512);
    // Leaving Springy does not clear its loops. They are cleared when it is selected again.
    EXPECT_GT (access.springyLoopPeak(), 1.0e-4f);
    setAlgorithm (p, springy);
    // Applies the selection without playing a block, so the peak is read before new sound can
    // enter the loops.
    access.updateParameters();
    EXPECT_EQ (access.springyLoopPeak(), 0.0f);

    // Freeze on, then a new Type: Freeze reads off.
    param (p, FREEZE)->setValue (1.0f);
    play (p, 1, 512);
    // Freeze has to survive a block first, so that the off below is due to the new Type.
    EXPECT_FLOAT_EQ (param (p, FREEZE)->getValue(), 1.0f);
    setAlgorithm (p, plate1);
    play (p, 1, 512);
    EXPECT_FLOAT_EQ (param (p, FREEZE)->getValue(), 0.0f);
}

TEST (UlmaroomAudioPath, StartingTheTransportClearsTheTails)
{
    const auto tailAfter = [] (bool startTransport)
    {
        UlmaroomAudioProcessor p;
        TestPlayHead head;
        p.setPlayHead (&head);
        param (p, MIX)->setValue (1.0f);
        p.prepareToPlay (48000.0, 512);
        play (p, 10, 512, true);
        // The transport was stopped while the tail built up, so setting this to true makes the
        // next block see a start, and false leaves everything as it was.
        head.playing = startTransport;
        const auto energy = play (p, 10, 512);
        p.setPlayHead (nullptr);
        return energy;
    };

    const auto kept = tailAfter (false);
    const auto cleared = tailAfter (true);
    // The kept tail is the yardstick: it must be audible, and the cleared one must have less than
    // a ten-thousandth of its energy, 40 dB down.
    EXPECT_GT (kept, 1.0e-3);
    // What is left is the DC blocker settling (it keeps its state).
    EXPECT_LT (cleared, kept * 1.0e-4);
}

TEST (UlmaroomAudioPath, ActiveOffFadesTheInputAndClearsTheEngines)
{
    UlmaroomAudioProcessor p;
    UlmaroomProcessorTestAccess access (p);
    param (p, MIX)->setValue (1.0f);
    p.prepareToPlay (48000.0, 480);
    play (p, 10, 480, true);

    param (p, ACTIVE)->setValue (0.0f);
    play (p, 1, 480);
    // One block is enough for the state and the mix target to change, although the Mix parameter
    // still stands at 1 and the fades may still be running.
    EXPECT_FALSE (access.isActive());
    EXPECT_EQ (access.mixTarget(), 0.0f);

    // After the fades the output is the (silent) dry signal and the engines are clear.
    play (p, 20, 480);
    EXPECT_LT (play (p, 1, 480), 1.0e-12);

    param (p, ACTIVE)->setValue (1.0f);
    // Switched on again with silent input, a tail left in the engines would be heard here.
    EXPECT_LT (play (p, 10, 480), 1.0e-10);

    // With the input still sounding, Active off takes the output to the dry signal.
    param (p, ACTIVE)->setValue (0.0f);
    juce::AudioBuffer<float> buffer (2, 480), input (2, 480);
    juce::MidiBuffer midi;

    for (int b = 0; b < 20; ++b)
    {
        fillBurst (buffer, 0, 48000.0);
        input.makeCopyOf (buffer);
        p.processBlock (buffer, midi);
    }

    // Only the last of the 20 blocks is compared, 200 ms after switching off. The tolerance allows
    // for a fade that ends close to the dry signal but not bit for bit on it.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 480; ++i)
            EXPECT_NEAR (buffer.getSample (ch, i), input.getSample (ch, i), 1.0e-6f);
}

TEST (UlmaroomAudioPath, ARepeatedPrepareAtTheSameRateKeepsTheTailAndANewRateClearsIt)
{
    UlmaroomAudioProcessor p;
    param (p, MIX)->setValue (1.0f);
    p.prepareToPlay (48000.0, 512);
    play (p, 10, 512, true);
    // Hosts may prepare again without changing anything, and that must not cut the sound.
    p.prepareToPlay (48000.0, 512);
    EXPECT_GT (play (p, 4, 512), 1.0e-4);

    p.prepareToPlay (44100.0, 512);
    EXPECT_LT (play (p, 4, 512), 1.0e-12);
}

// The engine set's pre-delay run keeps the line's per-sample steps and bits:
// a delay line set up the same way, stepped sample by sample, gives the same
// output through glides, settled delays, moves and odd block sizes.
TEST (UlmaroomPreDelay, BlockRunMatchesThePerSampleLineBitForBit)
{
    constexpr double rate = 48000.0;
    UlmaroomEngineSet set;
    set.setSampleRate (rate);

    std::array<SK_DelayLine, 2> lines;

    for (auto& line : lines)
    {
        line.sampleRate = rate;
        // 1501 ms at 48 kHz are 72048 samples, a little more than the 72000 that the longest
        // tested delay of 1500 ms needs.
        line.size = juce::jmax (1, (int) (rate * 1501.0 * 0.001));
        line.prepare();
        // One-pole smoothing with a time constant of 0.1 s / 2 pi, about 16 ms. The 100 blocks
        // given to each delay last about 0.49 s, roughly 30 time constants.
        line.smoothCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi / (0.1 * rate));
        line.smoothComplement = 1.0f - line.smoothCoefficient;
        line.targetDelay = (float) (0.01 * rate / 1000.0);
    }

    juce::Random random (7);
    constexpr int sizes[] { 512, 1, 333, 64, 17, 480 };
    // The repeated 12.3 covers a delay that has already settled. 0.0 leads to the undelayed path,
    // and the smallest ones stay below one sample: 0.015 ms is 0.72 samples.
    const float delaysMs[] { 12.3f, 12.3f, 0.0f, 250.7f, 1500.0f, 3.1f, 0.03f, 0.5f, 0.015f, 0.001f };
    std::vector<float> left (512), right (512);

    // each delay long enough for the glide to settle
    for (int b = 0; b < 1000; ++b)
    {
        const int n = sizes[b % 6];
        // The delay changes every 100 blocks: block 250 uses index 2, which is 0.0 ms.
        const float ms = delaysMs[(b / 100) % 10];
        set.setPreDelayMs (ms);

        for (auto& line : lines)
            line.targetDelay = (float) (ms * rate * 0.001);

        for (int i = 0; i < n; ++i)
        {
            left[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
            right[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
        }

        // Copied before processPreDelay overwrites left and right, so both forms get the same
        // input.
        std::vector<float> expectL (left.begin(), left.begin() + n), expectR (right.begin(), right.begin() + n);

        for (auto* x : { &expectL, &expectR })
        {
            auto& line = lines[x == &expectL ? 0 : 1];

            for (auto& s : *x)
            {
                const auto d = line.stepSmoothedDelay();
                const auto in = s;
                // The delay moves on by one step per sample, and the read comes before the write.
                // Near zero the input passes straight through.
                s = d > 0.0001f ? line.readFractional (d) : in;
                // Written even when the input passed straight through, so the line holds the
                // recent signal when the delay grows again.
                line.write (in);
            }
        }

        set.processPreDelay (left.data(), right.data(), n);

        // Compares bits, so 0.0 and -0.0 count as different. It stops at the first bad block,
        // since an error in the line's state would carry on into later ones.
        ASSERT_EQ (0, std::memcmp (left.data(), expectL.data(), (size_t) n * sizeof (float))) << "block " << b;
        ASSERT_EQ (0, std::memcmp (right.data(), expectR.data(), (size_t) n * sizeof (float))) << "block " << b;
    }
}

// The soft clip and the DC blockers in one pass (the blockers four samples
// at a time) stay within float rounding of the clip followed by the
// per-sample blockers, at every block length and for non-finite input, and
// their states still decay through the flush to exactly 0 in silence.
TEST (UlmaroomOutputStage, ClipAndDcBlockersInOnePassFollowTheSeparateSteps)
{
    UlmaroomEngineSet fused, separate;
    fused.setSampleRate (48000.0);
    separate.setSampleRate (48000.0);

    juce::Random random (11);

    // signal, then tiny values, then three seconds of silence (the blockers'
    // states decay through the flush threshold to 0), then signal again
    std::vector<float> left (512), right (512);
    double difference = 0.0, reference = 0.0;

    for (int b = 0; b < 1000; ++b)
    {
        // Blocks of 1 to 67 samples cover the remainders of the four-sample steps. Blocks 420 to
        // 699 are silent with 512 samples each, 143360 samples or about three seconds.
        const int n = b < 400 || b >= 700 ? 1 + b % 67 : 512;
        const float scale = b < 400 || b >= 700 ? 1.0f : (b < 420 ? 1.0e-33f : 0.0f);

        for (int i = 0; i < n; ++i)
        {
            // Every fifth block reaches 8.0 to drive the clip hard, and every seventh shifts the
            // right channel by 0.9 to give the blockers an offset to remove.
            left[(size_t) i] = scale * (random.nextFloat() * 2.0f - 1.0f) * (b % 5 == 0 ? 8.0f : 1.2f);
            right[(size_t) i] = scale * (random.nextFloat() * 2.0f - 1.0f + (b % 7 == 0 ? 0.9f : 0.0f));
        }

        // This also hits silent blocks, where the samples must count as 0 and leave the decay
        // undisturbed. At n = 1 both land on index 0.
        if (b % 13 == 0)
        {
            left[0] = std::numeric_limits<float>::quiet_NaN();
            right[(size_t) (n - 1)] = -std::numeric_limits<float>::infinity();
        }

        std::vector<float> expectL (left.begin(), left.begin() + n), expectR (right.begin(), right.begin() + n);

        for (auto* x : { &expectL, &expectR })
            for (auto& v : *x)
                v = ulmaroomSoftClip (skFiniteOrZero (v));

        // The expected samples are already clipped, so this set runs only the blockers. Each set
        // keeps its own filter state over all the blocks.
        separate.processDcBlockers (expectL.data(), expectR.data(), n);
        fused.processClipAndDcBlockers (left.data(), right.data(), n);

        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE (std::isfinite (left[(size_t) i]) && std::isfinite (right[(size_t) i])) << "block " << b;
            difference += juce::square ((double) left[(size_t) i] - expectL[(size_t) i]) + juce::square ((double) right[(size_t) i] - expectR[(size_t) i]);
            reference += juce::square ((double) expectL[(size_t) i]) + juce::square ((double) expectR[(size_t) i]);
        }

        // The last silent block must be exactly 0, not merely small.
        if (b == 699)
        {
            for (int i = 0; i < n; ++i)
                ASSERT_TRUE (left[(size_t) i] == 0.0f && right[(size_t) i] == 0.0f) << i;
        }
    }

    // Energy of the error relative to the reference: -120 dB means a ratio of 1e-12.
    const auto dB = 10.0 * std::log10 (difference / reference);
    EXPECT_LT (dB, -120.0);
    std::printf ("clip and DC blockers against the separate steps: %.1f dB\n", dB);
}
