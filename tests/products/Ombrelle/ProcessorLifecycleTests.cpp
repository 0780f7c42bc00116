/*
 * Drives the whole processor as a host would: choose a layout, set values, prepare, feed blocks,
 * then check the audio, the latency and the engine's state. HQ and Legacy Mode are requests that
 * the next block or prepareToPlay carries out, so tests run a block before they look at the
 * result. HQ doubles the engine's rate and brings latency; after a switch during playback,
 * applyHostUpdates must run before the reported figure changes. Rate changes re-map the current
 * values without reporting edits to the host. Blocks are processed in place, so tests that compare
 * output with input copy the input first.
 */
#include "OmbrelleTestSupport.h"

#include "AllocationCounter.h"

#include <vector>

using namespace ombrelletest;

namespace
{
    // Gives the expected latency from a separate oversampler, so the tests hold no fixed number.
    // The result is rounded because a host is told whole samples.
    int oversamplerLatency()
    {
        // The second argument is a power of two: 1 means 2x, which takes 48 kHz to 96 kHz. The
        // last one leaves the latency fractional, hence the rounding below.
        juce::dsp::Oversampling<float> reference (2, 1, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
        reference.initProcessing (512);
        return juce::roundToInt (reference.getLatencyInSamples());
    }
}

TEST (OmbrelleProcessor, IdentityBusesAndPrograms)
{
    SifteronAudioProcessor p;

    EXPECT_EQ (p.getName(), "Ombrelle");
    EXPECT_TRUE (std::isinf (p.getTailLengthSeconds()));
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (SifteronAudioProcessor::getNumScales(), 14);
    EXPECT_EQ (p.CurrentWidth, 1056);
    EXPECT_EQ (p.CurrentHeight, 466);

    juce::AudioProcessor::BusesLayout stereo, mono, monoToStereo, stereoToMono;
    stereo.inputBuses.add (juce::AudioChannelSet::stereo());
    stereo.outputBuses.add (juce::AudioChannelSet::stereo());
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.inputBuses.add (juce::AudioChannelSet::mono());
    monoToStereo.outputBuses.add (juce::AudioChannelSet::stereo());
    stereoToMono.inputBuses.add (juce::AudioChannelSet::stereo());
    stereoToMono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (p.checkBusesLayoutSupported (stereo));
    EXPECT_TRUE (p.checkBusesLayoutSupported (mono));
    EXPECT_TRUE (p.checkBusesLayoutSupported (monoToStereo));
    // Stereo into mono is the one layout of the four that is refused.
    EXPECT_FALSE (p.checkBusesLayoutSupported (stereoToMono));
}

// HQ latency comes from the oversampler, rounded, and goes back to 0.
TEST (OmbrelleProcessor, HqLatency)
{
    auto p = prepared();
    EXPECT_EQ (p->getLatencySamples(), 0);

    param (*p, HQ).setValue (1.0f);
    // Setting the parameter is not enough: the engine changes its rate inside a block, and the
    // host hears of the latency later still.
    run (*p, 1);
    EXPECT_TRUE (p->isHqOn());
    EXPECT_DOUBLE_EQ (p->getEngineSampleRate(), 96000.0);
    p->applyHostUpdates();      // the message thread's timer
    EXPECT_EQ (p->getLatencySamples(), oversamplerLatency());
    EXPECT_GT (p->getLatencySamples(), 0);

    param (*p, HQ).setValue (0.0f);
    run (*p, 1);
    p->applyHostUpdates();
    EXPECT_EQ (p->getLatencySamples(), 0);
    EXPECT_DOUBLE_EQ (p->getEngineSampleRate(), 48000.0);

    // A value between the ends does not re-run the rate set-up every block.
    param (*p, HQ).setValue (0.3f);
    run (*p, 1);
    EXPECT_FALSE (p->isHqOn());
}

// An HQ change restarted the engine from 100 ms grains, distance 1, the old
// LFO increment and the set-up filter types until the values were touched.
TEST (OmbrelleProcessor, HqChangeReappliesEveryValueQuietly)
{
    auto p = prepared (48000.0, 256);
    setPlain (*p, GSIZE, 300.0f);
    param (*p, GOLAP).setValue (0.25f);
    setPlain (*p, GFTYPE, 3.0f);
    setPlain (*p, LFOR, 3.0f);
    setPlain (*p, GPITCH, 5.0f);
    run (*p, 2, 256);

    // Attached after the values are set, so that only reports caused by the HQ switches are
    // counted.
    ombrelletest::HostReports reports;
    p->addListener (&reports);

    // Both directions are covered, and HQ is entered twice, so values have to survive a return to
    // a rate used before.
    for (const bool hq : { true, false, true })
    {
        param (*p, HQ).setValue (hq ? 1.0f : 0.0f);
        run (*p, 1, 256);

        const double rate = hq ? 96000.0 : 48000.0;
        auto& engine = p->getEngine();
        SCOPED_TRACE (hq ? "HQ on" : "HQ off");
        // 300 ms is 28800 samples with HQ on and 14400 with it off; spacing follows as length / 8,
        // so 3600 and 1800.
        EXPECT_EQ (engine.scheduler.grainLength, (int) (300.0 * rate * 0.001));
        EXPECT_NEAR (engine.scheduler.spacing, (double) engine.scheduler.grainLength / (0.25 * 32.0), 1.0);
        EXPECT_EQ (engine.filters[0].getType(), 3);
        EXPECT_EQ (engine.filters[1].getType(), 3);
        // The increment halves when the rate doubles, which keeps the LFO at 2 Hz. The pitch ratio
        // below does not depend on the rate.
        EXPECT_FLOAT_EQ (engine.lfo1.increment, 4096.0f * 2.0f / (float) rate);
        EXPECT_FLOAT_EQ (engine.pools[0].getPitchRatio(), std::pow (2.0f, 5.0f / 12.0f));
    }

    EXPECT_EQ (reports.valueChanges, 0);
    EXPECT_EQ (reports.gestures, 0);
    // `reports` is destroyed before the processor, so it has to be detached first.
    p->removeListener (&reports);
}

// The first prepare sent the defaults back (or, in Reason, left the engine at
// its set-up values); now the values in force are mapped and nothing is sent.
TEST (OmbrelleProcessor, FirstPrepareMapsTheCurrentValues)
{
    SifteronAudioProcessor p;
    ombrelletest::HostReports reports;
    p.addListener (&reports);

    // Set before any prepareToPlay, while there is no sample rate yet. The listener is already
    // attached, so the count of 0 below covers these calls as well.
    setPlain (p, GSIZE, 200.0f);
    setPlain (p, GFTYPE, 2.0f);
    p.prepareToPlay (44100.0, 512);

    EXPECT_NEAR (param (p, GSIZE).getRawValue(), 200.0f, 1e-3);
    // 200 ms x 44.1 samples per ms = 8820.
    EXPECT_EQ (p.getEngine().scheduler.grainLength, (int) (200.0 * 44.1));
    EXPECT_EQ (p.getEngine().filters[0].getType(), 2);
    EXPECT_EQ (reports.valueChanges, 0);
    p.removeListener (&reports);
}

TEST (OmbrelleProcessor, SecondPrepareAtANewRateKeepsEveryValue)
{
    auto p = prepared (44100.0, 512);
    juce::Random r (7);
    std::vector<float> values;

    for (int i = 0; i < count; ++i)
    {
        // HQ stays off, as it would double the engine rate checked at the end.
        if (i != HQ)
            param (*p, i).setValue (r.nextFloat());
        // The stored value is kept, not the random one, because limits can cap it: a scale drawn
        // at 0.5 is held as 0.13.
        values.push_back (param (*p, i).getValue());
    }

    run (*p, 2);
    p->prepareToPlay (96000.0, 1024);

    for (int i = 0; i < count; ++i)
        EXPECT_FLOAT_EQ (param (*p, i).getValue(), values[(size_t) i]) << table[(size_t) i].name;

    EXPECT_DOUBLE_EQ (p->getEngineSampleRate(), 96000.0);
    EXPECT_EQ (p->getEngine().scheduler.grainLength, (int) (p->current.grainSizeMs * 96000.0 / 1000.0));
}

TEST (OmbrelleProcessor, MonoInputReachesBothEngineChannelsAlike)
{
    // Mono into stereo: channel 0 is copied to 1 before the engine.
    {
        auto p = prepared();
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        ASSERT_TRUE (p->setBusesLayout (layout));
        // The layout changed after prepared(), so the processor is prepared again for it.
        p->prepareToPlay (48000.0, 512);

        for (int b = 0; b < 8; ++b)
        {
            fillSine (buffer, 48000.0, b * 512);
            // With channel 1 silent, a signal in recorder 1 can only have come from channel 0.
            buffer.clear (1, 0, 512);
            p->processBlock (buffer, midi);
        }

        const auto& rec = p->getEngine().recorders;
        // Without this check, two silent recorders would compare equal and the test would show
        // nothing.
        ASSERT_GT (peakOf (rec[0]), 0.01f);

        for (int i = 0; i < rec[0].getLength(); ++i)
            ASSERT_EQ (rec[0].getData()[i], rec[1].getData()[i]) << i;
    }

    // Mono to mono ran the engine on a channel the block did not have.
    {
        auto p = std::make_unique<SifteronAudioProcessor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        ASSERT_TRUE (p->setBusesLayout (layout));
        p->prepareToPlay (48000.0, 512);
        param (*p, MIX).setValue (0.0f);

        juce::AudioBuffer<float> buffer (1, 512), input (1, 512);
        juce::MidiBuffer midi;

        for (int b = 0; b < 8; ++b)
        {
            fillSine (buffer, 48000.0, b * 512);
            // The copy is replaced on each pass, so the comparison after the loop covers the last
            // block.
            input.makeCopyOf (buffer);
            p->processBlock (buffer, midi);
        }

        const auto& rec = p->getEngine().recorders;
        EXPECT_GT (peakOf (rec[0]), 0.01f);

        for (int i = 0; i < rec[0].getLength(); ++i)
            ASSERT_EQ (rec[0].getData()[i], rec[1].getData()[i]) << i;

        // With Mix at 0 the mono output is its input.
        for (int i = 0; i < 512; ++i)
            ASSERT_NEAR (buffer.getSample (0, i), input.getSample (0, i), 1e-6f);
    }
}

TEST (OmbrelleProcessor, MixZeroGivesTheDryInputDelayedByTheReportedLatency)
{
    for (const bool hq : { false, true })
    {
        SCOPED_TRACE (hq ? "HQ" : "normal");
        auto p = prepared (48000.0, 256);
        param (*p, MIX).setValue (0.0f);
        param (*p, HQ).setValue (hq ? 1.0f : 0.0f);
        // These blocks let the HQ switch happen, and applyHostUpdates then publishes the latency,
        // before it is read.
        run (*p, 4, 256, true);
        p->applyHostUpdates();
        const auto latency = p->getLatencySamples();

        // A click: the output's centre of energy sits at the latency.
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        buffer.clear();
        buffer.setSample (0, 10, 1.0f);
        buffer.setSample (1, 10, 1.0f);
        p->processBlock (buffer, midi);

        // The position is the average index weighted by energy. A click at 10 with a latency of 4
        // would centre near 14, even if the filters smear it over several samples.
        double sum = 0.0, weighted = 0.0;

        for (int i = 0; i < 256; ++i)
        {
            const double e = (double) buffer.getSample (0, i) * buffer.getSample (0, i);
            sum += e;
            weighted += e * i;
        }

        // The click's energy is 1 at the input; this catches a lost click and keeps the division
        // below away from 0.
        ASSERT_GT (sum, 0.5);
        EXPECT_NEAR (weighted / sum - 10.0, (double) latency, 0.75);
    }
}

TEST (OmbrelleProcessor, GainsAreTakenOncePerBlock)
{
    auto p = prepared (48000.0, 512);
    param (*p, IGAIN).setValue (0.0f);
    run (*p, 1);
    // Normalised 0 is -24 dB, and 10^(-24/20) is about 0.063. The gain is read after a block
    // because that is when it is taken over.
    EXPECT_NEAR (p->getInputGain(), std::pow (10.0f, -24.0f / 20.0f), 1e-6);
    setPlain (*p, OGAIN, 6.0f);
    run (*p, 1);
    EXPECT_NEAR (p->getOutputGain(), 1.9953f, 1e-3);
}

// After prepareToPlay nothing on the audio path allocates, HQ and Legacy
// Mode toggles and a record clear included.
TEST (OmbrelleProcessor, ProcessBlockAllocatesNothing)
{
    auto p = prepared (48000.0, 512);
    TestPlayHead head;
    head.playing = true;
    p->setPlayHead (&head);
    run (*p, 2);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    fillSine (buffer, 48000.0, 0);

    // Buffers, play head and warm-up blocks come before the counter, so that their allocations are
    // not counted. The parameter changes in the loop do fall within the count.
    AllocationCounter counter;

    for (int b = 0; b < 24; ++b)
    {
        if (b == 2)  param (*p, HQ).setValue (1.0f);
        if (b == 5)  param (*p, LEGMODE).setValue (1.0f);
        if (b == 8)  param (*p, HQ).setValue (0.0f);
        if (b == 11) param (*p, LEGMODE).setValue (0.0f);
        if (b == 13) p->requestRecordClear();
        // A tempo change, a jump in position and a timed freeze arrive together, so that the
        // transport code is covered too.
        if (b == 15) { head.bpm = 93.0; head.ppq = 3.3; setPlain (*p, GFRZ, 4.0f); }
        if (b == 18) param (*p, HQ).setValue (1.0f);

        head.timeInSamples += 512;
        head.ppq += 0.5;
        p->processBlock (buffer, midi);
    }

    EXPECT_EQ (counter.count(), 0u);
    // The play head is a local that is destroyed before the processor, so the pointer to it is
    // cleared.
    p->setPlayHead (nullptr);
}

TEST (OmbrelleProcessor, LegacyModeCutsTheRecordBuffersAndKeepsThemAcrossARateChange)
{
    auto p = prepared (48000.0, 512);
    EXPECT_EQ (p->getEngine().recorders[0].getLength(), 480000);

    param (*p, LEGMODE).setValue (1.0f);
    run (*p, 1);
    EXPECT_TRUE (p->isLegacyOn());
    // The buffers hold 10 seconds normally and 2 in Legacy Mode: 480000 and 96000 samples at 48
    // kHz, 441000 and 88200 at 44.1 kHz.
    EXPECT_EQ (p->getEngine().recorders[0].getLength(), 96000);

    p->prepareToPlay (44100.0, 512);
    EXPECT_EQ (p->getEngine().recorders[1].getLength(), 88200);

    param (*p, LEGMODE).setValue (0.0f);
    run (*p, 1);
    EXPECT_EQ (p->getEngine().recorders[1].getLength(), 441000);
}

TEST (OmbrelleProcessor, OutputStaysFiniteOnHostileInput)
{
    auto p = prepared (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    // Several blocks are run because a bad sample that got into the record buffers or a filter's
    // state could come out later than the block it arrived in.
    for (int b = 0; b < 6; ++b)
    {
        fillSine (buffer, 48000.0, b * 256, 440.0, 1.0f);
        buffer.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());
        buffer.setSample (1, 9, std::numeric_limits<float>::infinity());
        p->processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
    }
}

// With HQ on and Mix at 0 the output is the input shifted by the latency the
// host compensates, bit for bit: the dry share is delayed by whole samples,
// in either layout and at block sizes the oversampler is not aligned to.
TEST (OmbrelleProcessor, HqMixZeroIsTheInputDelayedByTheReportedLatency)
{
    struct Case { int channels; int block; };
    // 37 is odd and divides neither 512 nor the run length, so block edges fall at changing places
    // in the signal.
    const Case cases[] = { { 2, 512 }, { 2, 64 }, { 2, 37 }, { 1, 512 }, { 1, 37 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channel(s), blocks of " + juce::String (c.block));

        SifteronAudioProcessor p;
        const auto set = c.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (p.setBusesLayout (layout));

        // HQ is set before the prepare, so the latency is in place straight after it, with no
        // block or applyHostUpdates needed.
        param (p, HQ).setValue (1.0f);
        param (p, MIX).setValue (0.0f);
        setPlain (p, RMIX, 100.0f);     // a wet path that would show through
        setPlain (p, CHMIX, 100.0f);
        p.prepareToPlay (48000.0, c.block);

        const int latency = p.getLatencySamples();
        ASSERT_EQ (latency, oversamplerLatency());
        // At a latency of 0 the comparison would not test the delay at all.
        ASSERT_GT (latency, 0);

        juce::AudioBuffer<float> buffer (c.channels, c.block);
        juce::MidiBuffer midi;
        uint32_t noise = 99u;
        std::vector<std::vector<float>> in ((size_t) c.channels), out ((size_t) c.channels);

        for (int done = 0; done < 24000; done += c.block)
        {
            fillPlucks (buffer, 48000.0, done, noise);

            // Taken before processBlock, which overwrites the buffer with its output.
            for (int ch = 0; ch < c.channels; ++ch)
                in[(size_t) ch].insert (in[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + c.block);

            p.processBlock (buffer, midi);

            for (int ch = 0; ch < c.channels; ++ch)
                out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + c.block);
        }

        for (int ch = 0; ch < c.channels; ++ch)
        {
            // Leading zeros, then the input without its last `latency` samples, so both lengths
            // match. With a latency of 3, x0 x1 x2 x3 x4 becomes 0 0 0 x0 x1.
            std::vector<float> expected ((size_t) latency, 0.0f);
            expected.insert (expected.end(), in[(size_t) ch].begin(), in[(size_t) ch].end() - latency);
            EXPECT_TRUE (expected == out[(size_t) ch]) << "channel " << ch;
        }
    }
}
