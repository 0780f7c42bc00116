/*
 * Checks the processor's work around the audio itself: saving and restoring state, bypass, version
 * and bus rules, play head, latency and what the host is told about value changes. State arrives
 * as a binary XML chunk in setStateInformation and, once accepted, goes on to the preset reader,
 * whose readCount shows whether it was reached. Latency and dependent values are requested first
 * and delivered later on the message thread, so those tests have to pump messages before they
 * judge the result. Tests that listen as a host must remove their listener before it goes out of
 * scope.
 */
#include <gtest/gtest.h>

#include "MessagePump.h"
#include "TestProcessor.h"

#include <atomic>
#include <limits>
#include <thread>

namespace
{
    // Builds a state chunk by hand: four magic bytes, a four-byte length, the text and a closing
    // zero, nine bytes more than the text. The length is whatever the caller says and is not
    // measured, so that a test can make it disagree with the data.
    juce::MemoryBlock chunk (const juce::String& xmlText, int lengthField)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt (lengthField);   // little-endian
        out.write (xmlText.toRawUTF8(), xmlText.getNumBytesAsUTF8());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    // Later tests recognise a successful read by the name Lead and the Drive value 0.75, so
    // changing either here changes what they must expect.
    const juce::String validXml = "<Z9300_Preset presetName=\"Lead\" majorVersion=\"1\" minorVersion=\"3\" "
                                  "revisionVersion=\"0\" InputGain=\"0.25\" Drive=\"0.75\" HQ=\"1\"/>";
}

TEST (ProcessorMembers, StateChunkIsJuceBinaryXml)
{
    TestProcessor p;
    p.setCurrentPresetName ("My Tone");
    p.gain->setValue (0.25f);

    juce::MemoryBlock data;
    p.getStateInformation (data);

    // Guards the raw reads below, which take the length at offset 4 and the last byte.
    ASSERT_GT (data.getSize(), 9u);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) data.getData(), 4), "VC2!");
    // The length written by the processor counts the text without its closing zero: 4 magic bytes,
    // 4 length bytes and 1 zero make up the 9 added here.
    const auto length = (int) juce::ByteOrder::littleEndianInt ((const char*) data.getData() + 4);
    EXPECT_EQ ((size_t) length + 9, data.getSize());
    EXPECT_EQ (((const char*) data.getData())[data.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "Z9300_Preset");
    // The order of the attributes is part of what is fixed here, not just their presence; the loop
    // below runs over exactly these seven names.
    const char* order[] = { "presetName", "majorVersion", "minorVersion", "revisionVersion", "InputGain", "Drive", "HQ" };

    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (xml->getAttributeName (i), order[i]);

    EXPECT_EQ (xml->getStringAttribute ("majorVersion"), "1");
    EXPECT_EQ (xml->getStringAttribute ("minorVersion"), "3");
    EXPECT_EQ (xml->getStringAttribute ("InputGain"), "0.25");

    // A second processor is used so that the name and the gain can only have come from the chunk.
    TestProcessor restored;
    restored.setStateInformation (data.getData(), (int) data.getSize());
    EXPECT_EQ (restored.getCurrentPresetName(), "My Tone");
    EXPECT_FLOAT_EQ (restored.gain->getValue(), 0.25f);
    EXPECT_TRUE (restored.lastReadWasHostState);
}

TEST (ProcessorMembers, HostileChunksChangeNothingButStampTheTime)
{
    // The added 1 takes in the closing zero. length() counts characters, which equals the byte
    // count here because the text is plain ASCII.
    const auto good = chunk (validXml, validXml.length() + 1);

    std::vector<juce::MemoryBlock> hostile;
    // Eight bytes end right after the length field, so no text follows; the three bytes of the
    // next entry do not even hold the whole magic.
    hostile.push_back (juce::MemoryBlock (good.getData(), 8));                      // header only
    hostile.push_back (juce::MemoryBlock (good.getData(), 3));
    hostile.push_back (chunk (validXml, 0));                                          // zero length
    hostile.push_back (chunk (validXml, -5));                                         // negative length
    // The length matches the text here, so nothing but the XML parser can turn it down.
    hostile.push_back (chunk ("<=/>", 4));                                                      // does not parse
    hostile.push_back (chunk ("garbage", 8));
    // Turns the magic into "VC3!" and leaves the rest valid, so the magic alone decides.
    auto badMagic = good; static_cast<char*> (badMagic.getData())[2] = '3';
    hostile.push_back (badMagic);
    juce::MemoryBlock random (4096);
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    juce::Random rng (42);
    rng.fillBitsRandomly (random.getData(), random.getSize());
    hostile.push_back (random);

    for (const auto& data : hostile)
    {
        TestProcessor p;
        p.setCurrentPresetName ("Before");
        // Set to zero so that any other value afterwards proves that a refused chunk still stamps
        // the time.
        p.lastHostStateTime = 0;
        juce::Thread::sleep (2);

        p.setStateInformation (data.getData(), (int) data.getSize());

        // The reader is never entered, which is why the preset name set above survives.
        EXPECT_EQ (p.readCount, 0);
        EXPECT_EQ (p.getCurrentPresetName(), "Before");
        EXPECT_NE (p.lastHostStateTime.load(), 0u);
    }

    TestProcessor p;
    // A plausible size must not lead to a read when there is no data behind it.
    p.setStateInformation (nullptr, 100);
    EXPECT_EQ (p.readCount, 0);
}

TEST (ProcessorMembers, ASizeThatWrappedBelowZeroReadsNothing)
{
    // What a wrapper that subtracts a damaged trailer size from the chunk
    // length hands on: a valid chunk with a negative size.
    const auto good = chunk (validXml, validXml.length() + 1);

    // The smallest int is the extreme case: taking the eight header bytes off it would overflow,
    // so the sign has to be judged before any such arithmetic.
    for (const auto size : { -1, -100, -3 * 1024 * 1024, std::numeric_limits<int>::min() })
    {
        SCOPED_TRACE (size);
        TestProcessor p;
        p.setCurrentPresetName ("Before");
        p.setStateInformation (good.getData(), size);

        EXPECT_EQ (p.readCount, 0);
        EXPECT_EQ (p.getCurrentPresetName(), "Before");
    }
}

TEST (ProcessorMembers, LengthBeyondDataUsesTheBytesPresent)
{
    TestProcessor p;
    // The field claims 100000 bytes while the chunk holds fewer than two hundred. The size passed
    // by the caller bounds the read, and the whole text is still found within it.
    const auto data = chunk (validXml, 100000);
    p.setStateInformation (data.getData(), (int) data.getSize());

    EXPECT_EQ (p.readCount, 1);
    EXPECT_EQ (p.getCurrentPresetName(), "Lead");
    EXPECT_FLOAT_EQ (p.drive->getValue(), 0.75f);
}

TEST (ProcessorMembers, ReadValuesAreClampedAndNonFiniteIgnored)
{
    TestProcessor p;
    // Kept from before the read, so the test does not depend on what the default is.
    const auto before = p.drive->getValue();
    const auto xml = juce::parseXML ("<Z9300_Preset InputGain=\"7.5\" Drive=\"nan\" HQ=\"-2\"/>");
    // The read succeeds as a whole although one value is unusable and the name and version are
    // absent; a bad attribute costs only its own parameter.
    ASSERT_TRUE (p.readPresetXml (*xml, false));

    EXPECT_FLOAT_EQ (p.gain->getValue(), 1.0f);
    EXPECT_FLOAT_EQ (p.drive->getValue(), before);
    EXPECT_FLOAT_EQ (p.hq->getValue(), 0.0f);

    // Infinity is treated like NaN and not like a large number: 7.5 was clamped to 1.0 above, but
    // this leaves Drive alone.
    const auto infXml = juce::parseXML ("<Z9300_Preset Drive=\"inf\"/>");
    p.readPresetXml (*infXml, false);
    EXPECT_FLOAT_EQ (p.drive->getValue(), before);
}

TEST (ProcessorMembers, BypassBodies)
{
    {
        // A processor constructed with true copies the first channel over the second in bypass.
        // The 9.0 in the second channel lies outside the ramp, whose top is 1.5, so a sample left
        // behind would show.
        TestProcessor p (true);
        juce::AudioBuffer<float> buffer (2, 16);
        for (int i = 0; i < 16; ++i) { buffer.setSample (0, i, (float) i * 0.1f); buffer.setSample (1, i, 9.0f); }
        juce::MidiBuffer midi;
        p.processBlockBypassed (buffer, midi);

        for (int i = 0; i < 16; ++i)
        {
            EXPECT_FLOAT_EQ (buffer.getSample (0, i), (float) i * 0.1f);
            EXPECT_FLOAT_EQ (buffer.getSample (1, i), (float) i * 0.1f);
        }
    }
    {
        // Without that argument bypass passes audio and MIDI through unchanged. The channels carry
        // opposite signs so that a copy from one to the other would be noticed.
        TestProcessor p;
        juce::AudioBuffer<float> buffer (2, 16);
        for (int i = 0; i < 16; ++i) { buffer.setSample (0, i, (float) i); buffer.setSample (1, i, -(float) i); }
        // The call works in place, so the comparison needs its own copy taken beforehand.
        juce::AudioBuffer<float> original (buffer);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
        p.processBlockBypassed (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 16; ++i)
                EXPECT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

        EXPECT_EQ (midi.getNumEvents(), 1);
    }
}

TEST (ProcessorMembers, VersionParts)
{
    // Missing parts read as 0, and so does a part that is not a number, without shifting the next
    // one: "x.4" gives 0, 4, 0.
    const std::tuple<const char*, int, int, int> cases[] = {
        { "1.3", 1, 3, 0 }, { "2", 2, 0, 0 }, { "1.2.7", 1, 2, 7 }, { "x.4", 0, 4, 0 }, { "", 0, 0, 0 },
    };

    for (const auto& [literal, a, b, c] : cases)
    {
        EXPECT_EQ (SK_PluginProcessor::getPluginVersionPart (literal, 0), a) << literal;
        EXPECT_EQ (SK_PluginProcessor::getPluginVersionPart (literal, 1), b) << literal;
        EXPECT_EQ (SK_PluginProcessor::getPluginVersionPart (literal, 2), c) << literal;
    }

    // Without a text the function answers for the plugin's own version, the same 1 and 3 that the
    // state chunk carries.
    EXPECT_EQ (SK_PluginProcessor::getPluginVersionPart (0), 1);
    EXPECT_EQ (SK_PluginProcessor::getPluginVersionPart (1), 3);
}

TEST (ProcessorMembers, BusLayoutBodies)
{
    using Set = juce::AudioChannelSet;
    // Makes a layout with a single input bus and a single output bus.
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    struct Case { Set in, out; bool stereoOut, same, monoOrStereo; };
    // The rules look at both sides. Quadraphonic into stereo fails the stereo output rule despite
    // its output, and equal quadraphonic sides fail the same-in-and-out rule. Widening from mono
    // to stereo is accepted by the last rule, but folding stereo to mono is not.
    const Case cases[] = {
        { Set::mono(),   Set::mono(),   false, true,  true  },
        { Set::mono(),   Set::stereo(), true,  false, true  },
        { Set::stereo(), Set::stereo(), true,  true,  true  },
        { Set::stereo(), Set::mono(),   false, false, false },
        { Set::quadraphonic(), Set::quadraphonic(), false, false, false },
        { Set::quadraphonic(), Set::stereo(), false, false, false },
    };

    for (const auto& c : cases)
    {
        const auto l = layout (c.in, c.out);
        EXPECT_EQ (SK_PluginProcessor::busesStereoOutput (l), c.stereoOut) << c.in.getDescription() << " -> " << c.out.getDescription();
        EXPECT_EQ (SK_PluginProcessor::busesSameInAndOut (l), c.same) << c.in.getDescription() << " -> " << c.out.getDescription();
        EXPECT_EQ (SK_PluginProcessor::busesMonoOrStereo (l), c.monoOrStereo) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorMembers, HostCheckAndHelpers)
{
    // The second row has Reason as a folder and is still expected to fail: the program's file name
    // decides, and its case matters. A longer name such as ReasonLite.exe does match.
    const std::pair<const char*, bool> hosts[] = {
        { "C:\\Program Files\\Propellerhead\\ReasonLite.exe", true },
        { "C:\\Program Files\\Reason\\reason.exe", false },
        { "/opt/Reason Studios/Reason", true },
        { "/usr/bin/reaper", false },
        { "Reason", true },
    };

    for (auto [path, expected] : hosts)
        EXPECT_EQ (SK_PluginProcessor::isRunningInReason (path), expected) << path;

    // A quarter of the way from 2 to 4: 2 + 0.25 * 2 = 2.5.
    EXPECT_FLOAT_EQ (SK_PluginProcessor::crossfadeLinear (2.0f, 4.0f, 0.25f), 2.5f);
    EXPECT_EQ (SK_PluginProcessor::toBackslashPath ("a/b/c.wav"), "a\\b\\c.wav");
}

namespace
{
    // Answers with whatever the test stored; left empty, it stands for a host that gives no
    // position.
    struct FixedPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> position;
        juce::Optional<PositionInfo> getPosition() const override { return position; }
    };
}

TEST (ProcessorMembers, PlayHeadRecord)
{
    TestProcessor p;
    p.updatePlayHeadInfo (nullptr);
    EXPECT_EQ (p.tempo, 120);
    EXPECT_EQ (p.timeSigNumerator, 4);
    EXPECT_EQ (p.timeSigDenominator, 4);

    FixedPlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setBpm (99.9);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    head.position = info;
    p.updatePlayHeadInfo (&head);
    // The tempo is cut to a whole number, not rounded: 99.9 becomes 99. lastTempo holds the cut
    // value too.
    EXPECT_EQ (p.tempo, 99);
    EXPECT_EQ (p.timeSigNumerator, 7);
    EXPECT_EQ (p.timeSigDenominator, 8);
    EXPECT_DOUBLE_EQ (p.lastTempo, 99.0);

    // An empty position brings the default of 120 back instead of keeping the last known 99.
    head.position = {};
    p.updatePlayHeadInfo (&head);
    EXPECT_EQ (p.tempo, 120);
}

TEST (ProcessorMembers, CreationTimeAdvances)
{
    TestProcessor p;
    juce::Thread::sleep (20);
    // Asks for less than the time slept, to leave room for a coarse clock.
    EXPECT_GE (p.getMillisecondsSinceCreation(), 15u);
}

TEST (ProcessorMembers, LatencyRequestedOnTheAudioThreadReachesTheHostFromTheMessageThread)
{
    TestProcessor p;
    p.requestLatencySamples (37);
    // The request is only noted at this point; the host-visible latency changes once messages are
    // pumped below.
    EXPECT_EQ (p.getLatencySamples(), 0);

    EXPECT_TRUE (sktest::pumpUntil ([&] { return p.getLatencySamples() == 37; }, 2000));

    p.requestLatencySamples (0);
    // Calling this directly applies the request at once, with no pumping needed.
    p.applyRequestedLatency();
    EXPECT_EQ (p.getLatencySamples(), 0);
}

namespace
{
    // What the host is told: every value change and gesture, in order, and
    // whether each came on the message thread.
    struct HostRecorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            record ("value " + juce::String (index) + " " + juce::String (value, 2));
        }

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override  { record ("begin " + juce::String (index)); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override    { record ("end " + juce::String (index)); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override          {}

        void record (const juce::String& event)
        {
            const juce::ScopedLock lock (mutex);
            events.add (event);
            // Once false it stays false, so a single call from another thread is remembered.
            allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
            ++edits;
        }

        juce::StringArray taken()
        {
            // Copying and clearing under one lock keeps an event from slipping in between and
            // being lost.
            const juce::ScopedLock lock (mutex);
            auto result = events;
            events.clear();
            return result;
        }

        juce::CriticalSection mutex;
        juce::StringArray events;
        bool allOnMessageThread = true;
        std::atomic<int> edits { 0 };
    };
}

// A value the processor sets on its own (a host state) is no edit: it is only
// stored (the host reads the values back after a state). Outside a quiet
// scope the same call is an edit, also while another thread restores quietly.
TEST (ProcessorMembers, ValuesSetQuietlyAreNoEdit)
{
    TestProcessor p;
    HostRecorder host;
    p.addListener (&host);

    const auto state = chunk (validXml, validXml.length() + 1);
    p.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (p.drive->getValue(), 0.75f);
    // Gives a delayed report time to arrive; a zero count straight after the call would not rule
    // one out.
    sktest::pumpFor (150);
    EXPECT_EQ (host.edits.load(), 0);

    // holding tells this thread that the quiet scope is open, and release lets the other thread
    // close it.
    std::atomic<bool> holding { false }, release { false };
    std::thread restorer ([&]
    {
        const SK_PluginProcessor::ScopedQuietValues quiet (p);
        holding = true;

        while (! release)
            juce::Thread::sleep (1);
    });

    // Without this wait the edit could happen before the scope exists, and the test would prove
    // nothing.
    while (! holding)
        juce::Thread::sleep (1);

    // Quietness belongs to the thread that opened the scope, so this thread is not affected by it.
    EXPECT_FALSE (p.isSettingValuesQuietly());
    p.setParameterValue (*p.drive, 0.3f);
    // Has to come before join, which would otherwise wait forever.
    release = true;
    restorer.join();

    // Gestures raise the counter too, so exactly 1 means a bare value change with no begin or end
    // around it.
    EXPECT_EQ (host.edits.load(), 1);
    EXPECT_FLOAT_EQ (p.drive->getValue(), 0.3f);
    // The recorder is destroyed before the processor, which would otherwise keep a pointer to it.
    p.removeListener (&host);
}

// A value changed because another one changed reaches the host as an edit
// of its own, from the message thread inside a gesture, whichever thread
// changed it; never while values are applied quietly, and not at all when
// it did not change.
TEST (ProcessorMembers, DependentValuesAreReportedAsEditsUnlessAStateIsApplied)
{
    enum class From { audioThread, quietScope, whileAnotherThreadRestores, audioThreadThenState };

    struct Case
    {
        const char* name;
        From from;
        float value;
        bool reported;
    };

    // The second row relies on Drive starting at 0.5. The fourth differs from a plain edit as
    // tested above: for a dependent value, a quiet scope on any thread suppresses the report.
    const Case cases[] = {
        { "from the audio thread",                    From::audioThread,                0.3f, true },
        { "to the value it already has",              From::audioThread,                0.5f, false },
        { "inside a quiet scope",                     From::quietScope,                 0.3f, false },
        { "while another thread applies a state",     From::whileAnotherThreadRestores, 0.3f, false },
        { "before a state that is then applied",      From::audioThreadThenState,       0.3f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestProcessor p;
        HostRecorder host;
        p.addListener (&host);
        const auto index = p.drive->getParameterIndex();

        // Joins before returning, so the value is already set when the checks run and only the
        // report can still be outstanding.
        const auto onAnotherThread = [&] (auto body) { std::thread t (body); t.join(); };

        switch (c.from)
        {
            case From::audioThread:
                onAnotherThread ([&] { p.setDependentValue (*p.drive, c.value); });
                break;

            case From::quietScope:
            {
                const SK_PluginProcessor::ScopedQuietValues quiet (p);
                p.setDependentValue (*p.drive, c.value);
                break;
            }

            case From::whileAnotherThreadRestores:
            {
                const SK_PluginProcessor::ScopedQuietValues quiet (p);
                onAnotherThread ([&] { p.setDependentValue (*p.drive, c.value); });
                break;
            }

            case From::audioThreadThenState:
            {
                // The change is waiting to be reported when the state arrives. The state must
                // cancel that report, since no messages are pumped in between.
                onAnotherThread ([&] { p.setDependentValue (*p.drive, c.value); });
                const auto state = chunk (validXml, validXml.length() + 1);
                p.setStateInformation (state.getData(), (int) state.getSize());
                break;
            }
        }

        // In the excluded case the state has since replaced 0.3 with its own 0.75.
        if (c.from != From::audioThreadThenState)
            EXPECT_FLOAT_EQ (p.drive->getValue(), c.value);

        // Nothing is told from the calling thread; the timer reports it.
        EXPECT_EQ (host.edits.load(), 0);
        sktest::pumpFor (200);

        const auto events = host.taken();

        if (c.reported)
        {
            // The value is formatted just as the recorder does it, with two decimals, so 0.3
            // appears as 0.30 on both sides.
            const juce::StringArray expected { "begin " + juce::String (index),
                                               "value " + juce::String (index) + " " + juce::String (c.value, 2),
                                               "end " + juce::String (index) };
            EXPECT_EQ (events, expected) << events.joinIntoString (", ");
            EXPECT_TRUE (host.allOnMessageThread);
        }
        else
        {
            EXPECT_TRUE (events.isEmpty()) << events.joinIntoString (", ");
        }

        p.removeListener (&host);
    }
}
