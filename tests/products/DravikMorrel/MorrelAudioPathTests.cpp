/*
 * Plays guitar-like signals, sines, impulses and non-finite samples through the processor and
 * compares its output, reported latency and internal state with expected figures. A typical test
 * prepares a processor, sets parameters, runs `processBlock` in place and then measures the
 * buffer. Four-channel buffers carry the main pair in channels 0 and 1 and the sidechain, which is
 * the FX loop's return, in 2 and 3. Latency is read after `applyHostUpdates`. Cabinets load beside
 * the audio, so their responses are measured after `waitForCabinet` or a new `prepareToPlay`.
 */
#include "MorrelTestSupport.h"
#include "AllocationCounter.h"

using namespace morreltest;

namespace
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    // The sidechain bus is added even when it has no channels, as a disabled set, so the layout
    // has two input buses in either case. The order matters too: main first puts the sidechain
    // behind the main channels in the buffer, so 2 main and 1 side make it channel 2.
    juce::AudioProcessor::BusesLayout layoutOf (int mainIn, int mainOut, int side)
    {
        const auto set = [] (int n) { return n == 0 ? juce::AudioChannelSet::disabled() : juce::AudioChannelSet::canonicalChannelSet (n); };
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set (mainIn));
        layout.inputBuses.add (set (side));
        layout.outputBuses.add (set (mainOut));
        return layout;
    }

    // A processor made as the given wrapper would make it.
    std::unique_ptr<MorrelAudioProcessor> makeFor (juce::AudioProcessor::WrapperType wrapper)
    {
        // The `AudioProcessor` constructor picks this type up, so it has to be set before the
        // object is made. It is put back to undefined afterwards, or processors made later on this
        // thread would inherit it.
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto p = std::make_unique<MorrelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return p;
    }

    // The caller owns `position`, which moves on by the buffer's length per block, so a signal
    // computed from it runs on without a jump, even across calls. The buffer is reused: on return
    // it holds the output of the last block only.
    void play (MorrelAudioProcessor& p, juce::AudioBuffer<float>& buffer, int blocks, juce::int64& position,
               const std::function<void (juce::AudioBuffer<float>&, juce::int64)>& fill)
    {
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            fill (buffer, position);
            p.processBlock (buffer, midi);
            position += buffer.getNumSamples();
        }
    }
}

TEST (MorrelAudioPath, PowerAndCabinetOffGiveTheInputBitForBitWithNoLatency)
{
    MorrelAudioProcessor p;
    p.prepareToPlay (rate, block);
    powerAndCabinetOff (p);   // after prepareToPlay, as a host sets them

    juce::AudioBuffer<float> buffer (4, block), input (2, block);
    juce::MidiBuffer midi;

    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();
        fillGuitarLike (buffer, 2, rate, (juce::int64) b * block);
        // `processBlock` overwrites the buffer, so the input has to be copied out first.
        input.copyFrom (0, 0, buffer, 0, 0, block);
        input.copyFrom (1, 0, buffer, 1, 0, block);
        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << "block " << b << " channel " << ch;
    }

    // The latency handed to the host is read only after this call, here and in the tests below.
    p.applyHostUpdates();
    EXPECT_EQ (p.getLatencySamples(), 0);
}

// In HQ the dry path is the input delayed sample for sample by exactly the
// reported latency, so it lines up with a host's compensated parallel track.
TEST (MorrelAudioPath, PowerAndCabinetOffInHqGiveTheDelayedInputBitForBit)
{
    MorrelAudioProcessor p;
    p.prepareToPlay (rate, block);
    powerAndCabinetOff (p);
    param (p, HQ)->setValue (1.0f);

    juce::AudioBuffer<float> buffer (4, block);
    juce::MidiBuffer midi;
    // The whole run is kept because a delayed sample can come from an earlier block than the one
    // it leaves in.
    std::vector<float> input[2], output[2];

    for (int b = 0; b < 20; ++b)
    {
        buffer.clear();
        fillGuitarLike (buffer, 2, rate, (juce::int64) b * block);

        for (int ch = 0; ch < 2; ++ch)
            input[ch].insert (input[ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);

        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            output[ch].insert (output[ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
    }

    p.applyHostUpdates();
    const auto latency = (size_t) p.getLatencySamples();
    // With a latency of 0 the comparison below would also pass for an undelayed signal, so that is
    // ruled out first.
    ASSERT_GT (latency, 0u);

    for (int ch = 0; ch < 2; ++ch)
    {
        // Until the first input sample emerges the delay must give exact zeros. From there on
        // output[latency] is input[0], output[latency + 1] is input[1] and so on.
        for (size_t i = 0; i < latency; ++i)
            ASSERT_EQ (output[ch][i], 0.0f) << "channel " << ch << " sample " << i;

        for (size_t i = latency; i < output[ch].size(); ++i)
            ASSERT_EQ (output[ch][i], input[ch][i - latency]) << "channel " << ch << " sample " << i;
    }
}

// The post EQ does not run while it is off; switched on after seconds off
// it starts as freshly prepared: from that block on the output is the one of
// a processor in which it was never on, with nothing kept from before.
TEST (MorrelAudioPath, PostEqSwitchedOnAgainStartsAsFreshlyPrepared)
{
    constexpr int onBlocks = 94, offBlocks = 300;   // about 1 s and 3.2 s

    // The output from the block it is switched on again (or would be).
    const auto render = [] (bool startsOn, bool endsOn)
    {
        MorrelAudioProcessor p;
        p.prepareToPlay (rate, block);
        setPlain (p, CABPOW, 0.0f);

        // The bands and the input level are moved well away from zero so that the EQ changes the
        // sound clearly; the last check of the test depends on it.
        for (const auto index : { EQF1, EQF3, EQF5 })
            param (p, index)->setValue (0.8f);

        param (p, EQFIN)->setValue (0.7f);
        param (p, EQFPOW)->setValue (startsOn ? 1.0f : 0.0f);

        juce::AudioBuffer<float> buffer (4, block);
        juce::MidiBuffer midi;
        std::vector<float> output;

        // The run has 94 + 300 + 94 = 488 blocks. Output is kept from block 394 on, which makes 94
        // * 512 * 2 = 96256 samples, the two channels appended block by block.
        for (int b = 0; b < 2 * onBlocks + offBlocks; ++b)
        {
            if (b == onBlocks)
            {
                // The output level changes while the EQ is off, so on its return the EQ must start
                // from the new 0.3 and not glide there from the old level. The change is made in
                // all three renders, which leaves only the on/off history to differ.
                param (p, EQFPOW)->setValue (0.0f);
                param (p, EQFOUT)->setValue (0.3f);
            }

            if (b == onBlocks + offBlocks && endsOn)
                param (p, EQFPOW)->setValue (1.0f);

            buffer.clear();
            fillGuitarLike (buffer, 2, rate, (juce::int64) b * block);
            p.processBlock (buffer, midi);

            if (b >= onBlocks + offBlocks)
                for (int ch = 0; ch < 2; ++ch)
                    output.insert (output.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
        }

        return output;
    };

    // On, off, on again; then off until the end and on; then on and off for good. The first two
    // must match exactly although one of them had a second of audio in its filters.
    const auto switched = render (true, true);
    const auto fresh = render (false, true);
    const auto stayedOff = render (true, false);
    ASSERT_EQ (switched.size(), fresh.size());
    float heard = 0.0f;

    for (size_t i = 0; i < switched.size(); ++i)
    {
        ASSERT_EQ (switched[i], fresh[i]) << "sample " << i;
        heard = std::max (heard, std::abs (switched[i] - stayedOff[i]));
    }

    // Without this the match above would prove nothing, since an EQ that never came back on would
    // pass as well.
    EXPECT_GT (heard, 1.0e-3f);
}

TEST (MorrelAudioPath, HqReportsTheOversamplersLatencyFromTheMessageThread)
{
    MorrelAudioProcessor p;
    MorrelProcessorTestAccess access (p);
    p.prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (4, block);
    juce::MidiBuffer midi;

    // Silence is enough here, because the latency follows from the switches and not from the
    // signal. The order counts: the block takes up the parameter change, and `applyHostUpdates`
    // then passes the new latency on.
    const auto runBlock = [&] { buffer.clear(); p.processBlock (buffer, midi); p.applyHostUpdates(); };

    param (p, HQ)->setValue (1.0f);
    runBlock();
    const auto mainLatency = access.mainOversampler().getLatencyInSamples();
    EXPECT_GT (mainLatency, 0.0f);
    EXPECT_EQ (p.getLatencySamples(), (int) mainLatency);

    // FX loop active: the truncated sum of both.
    param (p, MRFX)->setValue (1.0f);
    runBlock();
    // The sum is formed first and cut to an integer once. With 2.6 and 2.6, for example, this
    // gives 5, where cutting each part first would give 4.
    EXPECT_EQ (p.getLatencySamples(), (int) (mainLatency + access.loopOversampler().getLatencyInSamples()));

    // MRFX is still on here, so the loop's oversampler must drop out of the sum together with the
    // main one.
    param (p, HQ)->setValue (0.0f);
    runBlock();
    EXPECT_EQ (p.getLatencySamples(), 0);
}

TEST (MorrelAudioPath, PostEqFigures)
{
    // `plainValue` is in the parameter's own unit and goes through `setPlain`, unlike the
    // normalised 0 to 1 that `setValue` takes. The input gain must be the same at three
    // frequencies and gets a tight tolerance; the band rows allow 0.3 dB.
    struct Row { const char* what; int parameter; float plainValue; double frequency; double expectedDb; double tolerance; };
    const Row rows[] = {
        { "Cleansing 100 % at 400 Hz",  EQF2,  100.0f,  400.0, -10.0, 0.3 },
        { "Post EQ Input +6 dB, 100 Hz", EQFIN,   6.0f,  100.0,   6.0, 0.05 },
        { "Post EQ Input +6 dB, 1 kHz",  EQFIN,   6.0f, 1000.0,   6.0, 0.05 },
        { "Post EQ Input +6 dB, 8 kHz",  EQFIN,   6.0f, 8000.0,   6.0, 0.05 },
        { "Dozer 100 % at 120 Hz",       EQF1,  100.0f,  120.0,   8.0, 0.3 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        MorrelAudioProcessor p;
        p.prepareToPlay (rate, block);
        // With power and cabinet off the rest of the path hands the input through unchanged, so
        // the measured gain belongs to the post EQ alone.
        powerAndCabinetOff (p);
        setPlain (p, EQFPOW, 1.0f);
        setPlain (p, row.parameter, row.plainValue);
        EXPECT_NEAR (sineGainDb (p, row.frequency), row.expectedDb, row.tolerance);
    }
}

TEST (MorrelAudioPath, PostEqOnWithEverythingAtZeroGivesTheInput)
{
    MorrelAudioProcessor p;
    p.prepareToPlay (rate, block);
    powerAndCabinetOff (p);
    setPlain (p, EQFPOW, 1.0f);

    juce::AudioBuffer<float> buffer (4, block), input (2, block);
    juce::MidiBuffer midi;
    float worst = 0.0f;

    for (int b = 0; b < 200; ++b)
    {
        buffer.clear();
        fillGuitarLike (buffer, 2, rate, (juce::int64) b * block);
        input.makeCopyOf (buffer);
        p.processBlock (buffer, midi);

        // The skipped 20 blocks are 10240 samples, about 0.21 s.
        if (b >= 20)   // after the input, output and on/off glides
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    worst = juce::jmax (worst, std::abs (buffer.getSample (ch, i) - input.getSample (ch, i)));
    }

    // The EQ does run here, so a tiny rounding difference is allowed, unlike the bit-for-bit tests
    // with the EQ off.
    EXPECT_LT (worst, 1.0e-6f);
}

// An HQ value between 0 and 1 counts as on, and only a change of on/off
// restarts the circuit: before, every block restarted it (chopped audio, and
// the post EQ fell back to flat).
TEST (MorrelAudioPath, HqHeldBetweenZeroAndOneDoesNotRestartEveryBlock)
{
    // Zero is the one value that counts as off; 0.999 guards against code that compares with
    // exactly 1.
    for (const auto hq : { 0.0f, 0.5f, 0.999f, 1.0f })
    {
        SCOPED_TRACE ("HQ " + juce::String (hq));
        MorrelAudioProcessor p;
        MorrelProcessorTestAccess access (p);
        p.prepareToPlay (rate, block);
        powerAndCabinetOff (p);
        setPlain (p, EQFPOW, 1.0f);
        setPlain (p, EQF2, 100.0f);
        param (p, HQ)->setValue (hq);

        // An EQ that was restarted block after block would read near 0 dB here instead of -10 dB.
        // The measurement also runs the blocks in which the processor takes up the HQ value, so
        // the state checks have to follow it.
        EXPECT_NEAR (sineGainDb (p, 400.0), -10.0, 0.3);
        EXPECT_EQ (p.isHqActive(), hq != 0.0f);
        EXPECT_NEAR (access.postEq (0).bands[1].gainDb, -10.0, 1.0e-9);
    }

    // The circuit keeps running across blocks: the HQ output at 0.5 equals
    // the output at 1.0.
    std::vector<float> outputs[2];
    int k = 0;

    for (const auto hq : { 0.5f, 1.0f })
    {
        MorrelAudioProcessor p;
        p.prepareToPlay (rate, block);
        param (p, CABPOW)->setValue (0.0f);
        param (p, HQ)->setValue (hq);
        juce::AudioBuffer<float> buffer (4, block);
        juce::int64 position = 0;
        play (p, buffer, 40, position, [] (auto& b, auto at) { b.clear(); fillGuitarLike (b, 2, rate, at); });
        // Only the last of the 40 blocks is compared. It depends on what the circuit kept from the
        // blocks before, so a restart on the way would show in it.
        outputs[k++].assign (buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    EXPECT_EQ (outputs[0], outputs[1]);
}

// A stereo main bus beside a one-channel sidechain is processed in stereo;
// each channel takes its return from sidechain channel min(c, count - 1).
TEST (MorrelAudioPath, AMonoSidechainBesideAStereoMainBusKeepsBothChannelsProcessed)
{
    for (const bool loopOn : { false, true })
    {
        SCOPED_TRACE (loopOn ? "FX loop on" : "FX loop off");
        MorrelAudioProcessor p;
        ASSERT_TRUE (p.setBusesLayout (layoutOf (2, 2, 1)));
        // Two main channels and one sidechain channel, so the return sits in channel 2 of the
        // buffer.
        ASSERT_EQ (p.getTotalNumInputChannels(), 3);
        p.prepareToPlay (rate, block);
        param (p, CABPOW)->setValue (0.0f);
        param (p, MRFX)->setValue (loopOn ? 1.0f : 0.0f);
        setPlain (p, IGAIN, -6.0f);

        juce::AudioBuffer<float> buffer (3, block);
        juce::int64 position = 0;
        double difference = 0.0, level = 0.0;

        play (p, buffer, 60, position, [&] (auto& b, auto at)
        {
            b.clear();
            fillGuitarLike (b, 2, rate, at);
            // With equal main channels and one shared return, for channel 1 min(1, 1 - 1) = 0,
            // both outputs must agree. A channel left unprocessed or given another return would
            // stand out.
            b.copyFrom (1, 0, b, 0, 0, block);                 // the same on both main channels
            for (int i = 0; i < block; ++i)
                b.setSample (2, i, 0.2f * (float) std::sin (0.05 * (double) (at + i)));
        });

        for (int i = 0; i < block; ++i)
        {
            difference = juce::jmax (difference, (double) std::abs (buffer.getSample (0, i) - buffer.getSample (1, i)));
            level = juce::jmax (level, (double) std::abs (buffer.getSample (0, i)));
        }

        // Two silent channels would agree as well, so some signal is required.
        EXPECT_GT (level, 1.0e-3);
        EXPECT_LT (difference, 1.0e-6);
    }
}

TEST (MorrelAudioPath, FxLoopReturnReplacesThePreampBranchAndTheCabinetAddsTenDecibels)
{
    // MRFX on, MRMIX 0: only the return is heard, whatever the main input.
    const auto render = [] (bool mainSilent, bool loopOn)
    {
        MorrelAudioProcessor p;
        p.prepareToPlay (rate, block);
        param (p, CABPOW)->setValue (0.0f);
        param (p, MRFX)->setValue (loopOn ? 1.0f : 0.0f);
        setPlain (p, MRMIX, 0.0f);

        juce::AudioBuffer<float> buffer (4, block);
        juce::int64 position = 0;
        play (p, buffer, 40, position, [mainSilent] (auto& b, auto at)
        {
            b.clear();
            if (! mainSilent)
                fillGuitarLike (b, 2, rate, at);
            // The return is a 440 Hz sine whose phase comes from the running position, so it has
            // no step at block borders.
            for (int ch = 2; ch < 4; ++ch)
                for (int i = 0; i < block; ++i)
                    b.setSample (ch, i, 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) (at + i) / rate));
        });

        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    };

    // The same return is played once with a guitar on the main input and once with silence there.
    // If the two results agree, nothing of the main input gets through.
    const auto withInput = render (false, true);
    const auto silentInput = render (true, true);
    float level = 0.0f, difference = 0.0f;

    for (int i = 0; i < block; ++i)
    {
        level = juce::jmax (level, std::abs (withInput[(size_t) i]));
        difference = juce::jmax (difference, std::abs (withInput[(size_t) i] - silentInput[(size_t) i]));
    }

    EXPECT_GT (level, 1.0e-3f);
    EXPECT_LT (difference, 1.0e-6f);

    // With the loop off the sidechain is not heard: silence in, silence out.
    const auto loopOff = render (true, false);
    EXPECT_LT (juce::FloatVectorOperations::findMaximum (loopOff.data(), block), 1.0e-6f);

    // The cabinet: an impulse through it (power off) carries the normalised
    // response's energy (1/64) times 10 (+10 dB make-up).
    MorrelAudioProcessor p;
    p.prepareToPlay (44100.0, block);
    param (p, POWER)->setValue (0.0f);
    // The response has to be in place before the impulse is sent, or the energy would not be that
    // of the cabinet.
    ASSERT_TRUE (waitForCabinet (p));

    juce::AudioBuffer<float> buffer (4, block);
    juce::MidiBuffer midi;
    double energy = 0.0;

    for (int b = 0; b < 40; ++b)
    {
        buffer.clear();
        // The impulse is in the first block only; the other 39 collect the tail. Together that is
        // 20480 samples, about 0.46 s at 44.1 kHz.
        if (b == 0)
            buffer.setSample (0, 0, 1.0f);
        p.processBlock (buffer, midi);
        for (int i = 0; i < block; ++i)
            energy += (double) buffer.getSample (0, i) * buffer.getSample (0, i);
    }

    // 10 / 64 is 0.15625, and 1 % of it is allowed either way. Ten times the energy corresponds to
    // about 3.16 times the amplitude.
    EXPECT_NEAR (energy, 10.0 / 64.0, 0.01 * 10.0 / 64.0);
}

TEST (MorrelAudioPath, CabinetSelectorTruncates)
{
    struct Row { float plain; int index; };
    // Rounding would turn 2.9 into 3 and 5.99 into 6; truncation keeps them at 2 and 5. Two rows
    // share index 5 so that their responses can be compared.
    const Row rows[] = { { 0.0f, 0 }, { 2.9f, 2 }, { 5.0f, 5 }, { 5.99f, 5 }, { 6.0f, 6 } };
    std::map<int, std::vector<float>> responses;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.plain);
        MorrelAudioProcessor p;
        MorrelProcessorTestAccess access (p);
        p.prepareToPlay (44100.0, block);
        param (p, POWER)->setValue (0.0f);
        setPlain (p, CABSEL, row.plain);

        juce::AudioBuffer<float> buffer (4, block);
        juce::MidiBuffer midi;
        buffer.clear();
        // A silent block makes the processor read the selector. The chosen index is visible right
        // after it, the loaded one only after the wait.
        p.processBlock (buffer, midi);
        EXPECT_EQ (access.cabinetIndex(), row.index);
        EXPECT_EQ (p.getCabinetIndex(), row.index);
        ASSERT_TRUE (waitForCabinet (p));
        EXPECT_EQ (p.getCabinet().getLoadedIndex(), row.index);

        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        p.processBlock (buffer, midi);
        std::vector<float> response (buffer.getReadPointer (0), buffer.getReadPointer (0) + block);

        // The first row of an index stores its response, and a later row with the same index must
        // reproduce it exactly.
        if (responses.count (row.index) != 0)
            EXPECT_EQ (responses[row.index], response);
        else
            responses[row.index] = response;
    }

    // If all cabinets sounded alike, the equality above would hold for a wrong selection too.
    EXPECT_NE (responses[5], responses[6]);
    EXPECT_NE (responses[0], responses[2]);
}

TEST (MorrelAudioPath, TheFirstPrepareMapsTheValuesAsTheyStandAndTheFirstBlockUsesTheHostsValue)
{
    MorrelAudioProcessor p;
    MorrelProcessorTestAccess access (p);

    // A restored state before the first prepareToPlay.
    auto state = stateXml (p);
    state->setAttribute ("PostEQPower", 1.0);
    state->setAttribute ("Cleansing", 1.0);
    state->setAttribute ("InputGain", 0.75);
    applyState (p, *state);

    // Counts what a host would take for an edit: value changes and the start of gestures.
    // `audioProcessorChanged` is left out of the count because it reports other things, such as a
    // changed latency.
    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override    { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override    {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++changes; }
        int changes = 0;
    } recorder;
    // Added after the state is restored, so only what follows is counted. The test's own
    // `setValue` does not notify listeners, which means a count above zero could come only from
    // the processor.
    p.addListener (&recorder);

    p.prepareToPlay (rate, block);
    // No block has run yet, so these figures show that `prepareToPlay` maps the parameters itself.
    // The last one expects 0.75 of InputGain to be +12 dB, a factor of about 3.98.
    EXPECT_NEAR (access.postEq (0).bands[1].gainDb, -10.0, 1.0e-9);
    EXPECT_NEAR (access.postEq (1).onOff.target, 1.0f, 0.0f);
    EXPECT_NEAR (access.inputGain(), std::pow (10.0f, 12.0f / 20.0f), 1.0e-5f);

    // The host sets a value between prepareToPlay and the first block.
    param (p, EQF2)->setValue (0.5f);
    juce::AudioBuffer<float> buffer (4, block);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock (buffer, midi);
    // Full Cleansing is -10 dB, so half of it is -5 dB. The value set after preparing must be in
    // force in the very first block and not only in the next one.
    EXPECT_NEAR (access.postEq (0).bands[1].gainDb, -5.0, 1.0e-6);
    // The host's value must also stand afterwards; the processor may not write the one it saw in
    // `prepareToPlay` back over it.
    EXPECT_FLOAT_EQ (param (p, EQF2)->getValue(), 0.5f);

    // Nothing was reported to the host as an edit.
    EXPECT_EQ (recorder.changes, 0);
    p.removeListener (&recorder);
}

TEST (MorrelAudioPath, SwitchThresholdsAndGateMapping)
{
    MorrelAudioProcessor p;
    MorrelProcessorTestAccess access (p);
    p.prepareToPlay (rate, block);

    // The middle value separates the switches: power, gate, boost, warm and post EQ must read as
    // on, TSBYP and MRFX as not active. A single shared threshold rule would break one of the two
    // groups.
    for (const auto index : { POWER, NGATEPOW, NGATEBPOW, HMWARM, EQFPOW, TSBYP, MRFX })
        param (p, index)->setValue (0.5f);

    param (p, MRPH)->setValue (0.999f);
    param (p, NGATE)->setValue (0.5f);
    param (p, NGATEB)->setValue (1.0f);
    // Maps the parameters directly, so the units can be inspected without running audio.
    access.updateParameters();

    EXPECT_EQ (access.powerTarget(), 1.0f);
    EXPECT_TRUE (access.gateUnit (0).gateEnabled);
    EXPECT_TRUE (access.gateUnit (1).boostEnabled);
    EXPECT_EQ (access.ampChain (0).hm.warm != 0, true);
    EXPECT_EQ (access.postEq (0).onOff.target, 1.0f);
    EXPECT_FALSE (access.ampChain (1).boostBypassed);   // TSBYP at 0.5 does not bypass
    EXPECT_FALSE (access.fxLoopEnabled());              // MRFX at 0.5 is off
    EXPECT_EQ (access.ampChain (0).polarity, -1.0f);    // MRPH below 1 inverts
    EXPECT_NEAR (access.gateUnit (0).boostAmp.gain, 2.0638511, 1.0e-6);
    // The gate stores its threshold as a linear gain, hence the conversion before it is compared
    // with -68.5 dB.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (access.gateUnit (0).gate.threshold), -68.5f, 0.05f);
}

TEST (MorrelAudioPath, WrapperTypeChoosesTheLayoutsAndTheStandalonePath)
{
    using W = juce::AudioProcessor;
    struct Row { W::WrapperType wrapper; int mainIn, mainOut, side; bool accepted; };
    // The wrappers differ in both directions. One input to two outputs is accepted in the
    // standalone alone, which in turn refuses a sidechain and two inputs to one output. For VST3,
    // two inputs to one output are fine only while there is no sidechain.
    const Row rows[] = {
        { W::wrapperType_VST3, 1, 1, 0, true },  { W::wrapperType_VST3, 1, 1, 2, true },
        { W::wrapperType_VST3, 2, 2, 1, true },  { W::wrapperType_VST3, 2, 2, 2, true },
        { W::wrapperType_VST3, 2, 1, 0, true },  { W::wrapperType_VST3, 2, 1, 2, false },
        { W::wrapperType_VST3, 4, 2, 0, true },  { W::wrapperType_VST3, 1, 2, 0, false },
        { W::wrapperType_AAX,  2, 2, 2, true },  { W::wrapperType_AAX,  1, 2, 0, false },
        { W::wrapperType_AAX,  3, 2, 0, true },  { W::wrapperType_AAX,  3, 2, 1, false },
        { W::wrapperType_Standalone, 1, 2, 0, true }, { W::wrapperType_Standalone, 1, 1, 0, true },
        { W::wrapperType_Standalone, 2, 2, 0, true }, { W::wrapperType_Standalone, 2, 2, 2, false },
        { W::wrapperType_Standalone, 2, 1, 0, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (juce::AudioProcessor::getWrapperTypeDescription (row.wrapper)) + " "
                      + juce::String (row.mainIn) + "/" + juce::String (row.mainOut) + " side " + juce::String (row.side));
        // The wrapper is passed as an argument here, so the rules can be checked without making a
        // processor for each row.
        EXPECT_EQ (MorrelAudioProcessor::isLayoutSupportedFor (row.wrapper, layoutOf (row.mainIn, row.mainOut, row.side)), row.accepted);
    }

    // An injected wrapper type reaches the processor's own check.
    auto aax = makeFor (W::wrapperType_AAX);
    EXPECT_FALSE (aax->checkBusesLayoutSupported (layoutOf (1, 2, 0)));
    auto standalone = makeFor (W::wrapperType_Standalone);
    EXPECT_TRUE (standalone->checkBusesLayoutSupported (layoutOf (1, 2, 0)));

    // Standalone, one input and two outputs: channel 0 is processed and copied.
    ASSERT_TRUE (standalone->setBusesLayout (layoutOf (1, 2, 0)));
    standalone->prepareToPlay (rate, block);
    juce::AudioBuffer<float> buffer (2, block);
    juce::int64 position = 0;
    // Only channel 0 is filled, so whatever channel 1 holds afterwards was put there by the
    // processor.
    play (*standalone, buffer, 20, position, [] (auto& b, auto at) { b.clear(); fillGuitarLike (b, 1, rate, at); });

    std::vector<float> left (buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    std::vector<float> right (buffer.getReadPointer (1), buffer.getReadPointer (1) + block);
    EXPECT_EQ (left, right);
    EXPECT_GT (buffer.getMagnitude (0, 0, block), 1.0e-3f);

    // The FX loop is never active in the application.
    auto app = makeFor (W::wrapperType_Standalone);
    app->prepareToPlay (rate, block);
    param (*app, MRFX)->setValue (1.0f);
    param (*app, HQ)->setValue (1.0f);
    juce::AudioBuffer<float> quiet (4, block);
    position = 0;
    play (*app, quiet, 4, position, [] (auto& b, auto) { b.clear(); });
    app->applyHostUpdates();
    // With HQ and MRFX on, a processor with an active loop reports the sum of both oversamplers.
    // Getting the main one's latency alone shows that the loop was ignored.
    EXPECT_EQ (app->getLatencySamples(), (int) MorrelProcessorTestAccess (*app).mainOversampler().getLatencyInSamples());
}

TEST (MorrelAudioPath, NonFiniteInputNeverLeaves)
{
    MorrelAudioProcessor p;
    p.prepareToPlay (rate, block);
    param (p, EQFPOW)->setValue (1.0f);
    juce::AudioBuffer<float> buffer (4, block);
    juce::MidiBuffer midi;

    for (int b = 0; b < 20; ++b)
    {
        // All four channels get a signal before the bad samples are planted, two in the main pair
        // and one in the return. This is repeated for 20 blocks, so a bad value that stayed in a
        // filter's memory would show up in a later block.
        fillGuitarLike (buffer, 4, rate, (juce::int64) b * block);
        buffer.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, 9, std::numeric_limits<float>::infinity());
        buffer.setSample (2, 3, -std::numeric_limits<float>::infinity());
        p.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}

TEST (MorrelAudioPath, ProcessBlockAllocatesNothingWhileKnobsMoveHqTogglesAndCabinetsChange)
{
    for (const int hostBlock : { 64, 512, 700 })   // 700: above the prepared size, runs in slices
    {
        SCOPED_TRACE (hostBlock);
        MorrelAudioProcessor p;
        p.prepareToPlay (rate, 512);
        // The first cabinet is in place before counting starts.
        ASSERT_TRUE (waitForCabinet (p));

        juce::AudioBuffer<float> buffer (4, hostBlock);
        juce::MidiBuffer midi;
        std::size_t allocations = 0;

        for (int b = 0; b < 120; ++b)
        {
            fillGuitarLike (buffer, 4, rate, (juce::int64) b * hostBlock);
            // The settings move at different periods (10, 7, 20, 15 and 25 blocks), so their
            // changes meet in many combinations. HQ flips at blocks 0, 15, 30 and so on.
            param (p, GAIN)->setValue ((float) (b % 10) / 10.0f);
            param (p, EQF3)->setValue ((float) (b % 7) / 7.0f);
            param (p, MRFX)->setValue (b % 20 < 10 ? 1.0f : 0.0f);
            param (p, EQFPOW)->setValue (1.0f);

            if (b % 15 == 0)
                param (p, HQ)->setValue (param (p, HQ)->getValue() == 0.0f ? 1.0f : 0.0f);

            // Blocks 0, 25, 50, 75 and 100 select cabinets 0 to 4.
            if (b % 25 == 0)
                setPlain (p, CABSEL, (float) ((b / 25) % 7));

            {
                // The counter lives only around `processBlock`, so what the test itself allocates
                // while it fills buffers and sets parameters is not counted.
                AllocationCounter counter;
                p.processBlock (buffer, midi);
                allocations += counter.count();
            }

            if (b % 25 == 1)
                juce::Thread::sleep (10);   // the loader swaps a response in meanwhile
        }

        EXPECT_EQ (allocations, 0u);
    }
}

TEST (MorrelAudioPath, EveryAcceptedPlugInLayoutPlaysFiniteAudio)
{
    struct Row { int mainIn, mainOut, side; };
    const Row rows[] = { { 1, 1, 0 }, { 1, 1, 1 }, { 1, 1, 2 }, { 2, 2, 0 }, { 2, 2, 2 }, { 2, 1, 0 }, { 3, 2, 0 }, { 4, 2, 0 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.mainIn) + "/" + juce::String (row.mainOut) + " side " + juce::String (row.side));

        for (const float hq : { 0.0f, 1.0f })
        {
            MorrelAudioProcessor p;
            ASSERT_TRUE (p.setBusesLayout (layoutOf (row.mainIn, row.mainOut, row.side)));
            p.prepareToPlay (rate, block);
            param (p, HQ)->setValue (hq);
            param (p, MRFX)->setValue (1.0f);

            // One buffer serves as input and output, so it needs the larger of the two channel
            // counts: 1 in, 1 out and a side of 2 gives max(3, 1) = 3 channels.
            juce::AudioBuffer<float> buffer (juce::jmax (p.getTotalNumInputChannels(), p.getTotalNumOutputChannels()), block);
            juce::int64 position = 0;
            double energy = 0.0;

            for (int b = 0; b < 10; ++b)
            {
                // One block per call, because the buffer must be checked before the next block
                // overwrites it; `position` keeps the signal continuous.
                play (p, buffer, 1, position, [] (auto& buf, auto at) { buf.clear(); fillGuitarLike (buf, buf.getNumChannels(), rate, at); });

                // Only the main outputs are checked, since channels beyond them belong to the
                // input side.
                for (int ch = 0; ch < p.getMainBusNumOutputChannels(); ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
                        energy += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
                    }
            }

            // Summed over all blocks and output channels, so a layout that plays silence fails
            // although its samples are finite.
            EXPECT_GT (energy, 1.0e-4);
        }
    }
}

// A re-prepare keeps the cabinet it has (without decoding it again at the same
// rate) and one selected meanwhile is what plays after it.
TEST (MorrelAudioPath, CabinetSurvivesRePrepare)
{
    const auto impulseResponse = [] (MorrelAudioProcessor& p)
    {
        juce::AudioBuffer<float> buffer (4, block);
        juce::MidiBuffer midi;

        // 100 blocks are 51200 samples, about 1.16 s at 44.1 kHz.
        for (int i = 0; i < 100; ++i)   // longer than the response: no tail left
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }

        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        p.processBlock (buffer, midi);
        return std::vector<float> (buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    };

    // Gives the reference: the response of a cabinet in a processor that was prepared once and
    // selected nothing else afterwards.
    const auto fresh = [&] (float cabinet)
    {
        MorrelAudioProcessor p;
        p.prepareToPlay (44100.0, block);
        param (p, POWER)->setValue (0.0f);
        setPlain (p, CABSEL, cabinet);
        juce::AudioBuffer<float> buffer (4, block);
        juce::MidiBuffer midi;
        buffer.clear();
        p.processBlock (buffer, midi);
        EXPECT_TRUE (waitForCabinet (p));
        return impulseResponse (p);
    };

    const auto first = fresh (1.0f), third = fresh (3.0f);
    // The comparisons below can tell the two cabinets apart only if their responses differ.
    ASSERT_NE (first, third);

    MorrelAudioProcessor p;
    p.prepareToPlay (44100.0, block);
    param (p, POWER)->setValue (0.0f);
    setPlain (p, CABSEL, 1.0f);
    juce::AudioBuffer<float> buffer (4, block);
    juce::MidiBuffer midi;
    buffer.clear();
    p.processBlock (buffer, midi);
    ASSERT_TRUE (waitForCabinet (p));

    // There is no wait after this call: the cabinet must still be there when `prepareToPlay`
    // returns.
    p.prepareToPlay (44100.0, block);
    EXPECT_EQ (impulseResponse (p), first);

    // Going to another rate and back must end in exactly the same response, with no trace of the
    // 48 kHz step.
    p.prepareToPlay (48000.0, block);
    p.prepareToPlay (44100.0, block);
    EXPECT_EQ (impulseResponse (p), first);

    // The block takes up the new selection and the re-prepare follows at once, with no wait for
    // the loader. Cabinet 3 must still be the loaded one when `prepareToPlay` returns, whether or
    // not the loader had finished by then.
    setPlain (p, CABSEL, 3.0f);
    buffer.clear();
    p.processBlock (buffer, midi);
    p.prepareToPlay (44100.0, block);
    EXPECT_EQ (p.getCabinet().getLoadedIndex(), 3);
    EXPECT_EQ (impulseResponse (p), third);
}
