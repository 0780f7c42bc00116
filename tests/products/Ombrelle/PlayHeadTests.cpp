#include "OmbrelleTestSupport.h"

#include <algorithm>
#include <vector>

using namespace ombrelletest;

TEST (OmbrellePlayHead, TimedFreezeTogglesAtItsDivisionAndReleasesWhenStopped)
{
    auto p = prepared (48000.0, 512);
    auto& engine = p->getEngine();
    TestPlayHead head;
    head.playing = true;

    setPlain (*p, GFRZ, 5.0f);      // "1/4": one beat
    ASSERT_EQ (p->current.freezeMode, 5);

    struct Step { double ppq; bool frozen; };
    const Step steps[] = {
        { 0.25, false }, { 0.9, false }, { 1.1, true }, { 1.9, true }, { 2.0, false },
        { 2.5, false }, { 3.01, true }, { 5.5, false },
    };

    for (const auto& s : steps)
    {
        head.ppq = s.ppq;
        p->updatePlayHead (&head);
        EXPECT_EQ (engine.getFreeze(), s.frozen) << "at " << s.ppq;
        EXPECT_EQ (engine.scheduler.freeze, s.frozen) << "at " << s.ppq;
    }

    head.ppq = 7.2;
    p->updatePlayHead (&head);
    ASSERT_TRUE (engine.getFreeze());

    head.playing = false;
    p->updatePlayHead (&head);
    EXPECT_FALSE (engine.getFreeze());
    p->updatePlayHead (&head);
    EXPECT_FALSE (engine.getFreeze());

    // "1/1" (mode 7) toggles every four beats.
    setPlain (*p, GFRZ, 7.0f);
    head.playing = true;
    head.ppq = 8.5;    // step 2: a new step toggles
    p->updatePlayHead (&head);
    EXPECT_TRUE (engine.getFreeze());
    head.ppq = 11.9;
    p->updatePlayHead (&head);
    EXPECT_TRUE (engine.getFreeze());
    head.ppq = 12.0;
    p->updatePlayHead (&head);
    EXPECT_FALSE (engine.getFreeze());
}

TEST (OmbrellePlayHead, PositionZeroRestartsBothLfos)
{
    auto p = prepared (48000.0, 512);
    auto& engine = p->getEngine();
    TestPlayHead head;
    head.ppq = 0.0;

    run (*p, 3);
    engine.lfo1.phase = 100.0f;
    engine.lfo2.phase = 200.0f;
    p->updatePlayHead (&head);
    EXPECT_EQ (engine.lfo1.phase, 0.0f);
    EXPECT_EQ (engine.lfo2.phase, 0.0f);

    // Elsewhere, stopped, or without a play head, the phases run on.
    head.ppq = 1.5;
    engine.lfo1.phase = engine.lfo2.phase = 100.0f;
    p->updatePlayHead (&head);
    p->updatePlayHead (nullptr);
    head.present = false;
    p->updatePlayHead (&head);
    EXPECT_EQ (engine.lfo1.phase, 100.0f);
    EXPECT_EQ (engine.lfo2.phase, 100.0f);

    // Playing, at a whole period of LFO 1 ("1/1" at 120 bpm: 96000 samples),
    // the transport already running.
    head.present = true;
    head.playing = true;
    head.ppq = 7.5;
    head.timeInSamples = 96000 * 3 - 24000;
    p->updatePlayHead (&head);
    engine.lfo1.phase = engine.lfo2.phase = 100.0f;
    p->updatePlayHead (&head);
    EXPECT_EQ (engine.lfo1.phase, 100.0f);
    head.ppq = 8.0001;
    head.timeInSamples = 96000 * 3;
    p->updatePlayHead (&head);
    EXPECT_EQ (engine.lfo1.phase, 0.0f);
    EXPECT_EQ (engine.lfo2.phase, 0.0f);
}

// The period was taken from the integer tempo: zero, then a division by zero,
// below 1 bpm.
TEST (OmbrellePlayHead, TempoBelowOneBeatPerMinuteHasNoPeriod)
{
    auto p = prepared (48000.0, 512);
    auto& engine = p->getEngine();
    TestPlayHead head;
    head.playing = true;
    head.ppq = 2.5;

    // The transport's start restarts the LFOs; from then on they run.
    p->updatePlayHead (&head);

    for (const double bpm : { 0.5, 0.0, -30.0, 1e-9, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity() })
    {
        head.bpm = bpm;

        for (const juce::int64 t : { (juce::int64) 0, (juce::int64) 1, (juce::int64) 48000, (juce::int64) -5 })
        {
            head.timeInSamples = t;
            engine.lfo1.phase = 50.0f;
            p->updatePlayHead (&head);
            EXPECT_EQ (engine.lfo1.phase, 50.0f) << bpm << " bpm at " << t;
        }
    }

    // The LFOs keep the last usable frequency.
    EXPECT_FLOAT_EQ (engine.lfo1.frequency, 0.5f);
    p->setPlayHead (&head);
    run (*p, 2);
    p->setPlayHead (nullptr);
}

// A synced LFO followed a tempo change only when its rate or amount moved.
TEST (OmbrellePlayHead, SyncedLfosFollowTheTempo)
{
    auto p = prepared (48000.0, 512);
    auto& engine = p->getEngine();
    setPlain (*p, LFO2R, 3.0f);     // "1/4"
    TestPlayHead head;
    head.playing = true;
    head.ppq = 1.5;

    struct Row { double bpm; int numerator, denominator; float lfo1, lfo2; };
    const Row rows[] = {
        { 120.0, 4, 4, 0.5f,   2.0f },
        { 60.0,  4, 4, 0.25f,  1.0f },
        { 90.7,  4, 4, 0.375f, 1.5f },     // the integer tempo, 90
        { 90.2,  4, 4, 0.375f, 1.5f },
        { 140.0, 4, 4, 0.5833333f, 2.3333333f },
    };

    for (const auto& r : rows)
    {
        head.bpm = r.bpm;
        head.numerator = r.numerator;
        head.denominator = r.denominator;
        p->updatePlayHead (&head);
        EXPECT_NEAR (engine.lfo1.frequency, r.lfo1, 1e-5) << r.bpm;
        EXPECT_NEAR (engine.lfo2.frequency, r.lfo2, 1e-5) << r.bpm;
        EXPECT_FLOAT_EQ (engine.lfo2.increment, 4096.0f * engine.lfo2.frequency / 48000.0f);
    }

    // A time signature of 0 keeps the previous frequency.
    head.bpm = 100.0;
    head.numerator = 0;
    p->updatePlayHead (&head);
    EXPECT_NEAR (engine.lfo1.frequency, 0.5833333f, 1e-5);
}

namespace
{
    enum class Restart { transportStart, reset, prepare };

    struct Session
    {
        const char* name;
        std::vector<std::pair<int, float>> plain;
    };

    // A session idles (silence, transport stopped at bar 5, or no transport)
    // for `idleSeconds`, restarts, then plays two seconds of plucks.
    std::vector<float> bounce (const Session& session, Restart how, double idleSeconds)
    {
        constexpr double rate = 48000.0;
        constexpr int block = 256;
        SifteronAudioProcessor p;

        for (const auto& [index, value] : session.plain)
            setPlain (p, index, value);

        p.prepareToPlay (rate, block);

        TestPlayHead head;
        head.present = how == Restart::transportStart;
        head.ppq = 16.0;
        head.timeInSamples = (juce::int64) (16.0 * 0.5 * rate);
        p.setPlayHead (&head);

        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;

        for (int done = 0; done < (int) (idleSeconds * rate); done += block)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
        }

        if (how == Restart::reset)
            p.reset();
        else if (how == Restart::prepare)
            p.prepareToPlay (rate, block);

        head.playing = true;
        uint32_t noise = 77u;
        std::vector<float> out;

        for (int done = 0; done < (int) (2.0 * rate); done += block)
        {
            fillPlucks (buffer, rate, done, noise);
            p.processBlock (buffer, midi);
            head.timeInSamples += block;
            head.ppq += block / rate * 2.0;

            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), buffer.getReadPointer (ch), buffer.getReadPointer (ch) + block);
        }

        p.setPlayHead (nullptr);
        return out;
    }
}

// Two bounces of a session are the same however long the instance idled
// before: the grain pools' countdowns and playheads, the LFOs, the random
// sources and the modulation glides start again from fixed phases and seeds
// when the transport starts, at reset() and at prepareToPlay.
TEST (OmbrellePlayHead, BouncesDoNotDependOnTheIdleTimeBefore)
{
    const Session sessions[] = {
        { "defaults", {} },
        { "modulated grains, chords, smear and plate",
          { { GSIZE, 90.0f }, { GOLAP, 30.0f }, { GFBK, 50.0f }, { GPOS, 20.0f }, { GSTR, 70.0f },
            { LFOW, 10.0f }, { LFOD, 0.0f }, { LFOAMT, 40.0f }, { LFOR, 8.0f },
            { LFO2W, 9.0f }, { LFO2D, 13.0f }, { LFO2AMT, 60.0f },
            { RNDDST1, 3.0f }, { RNDAMT1, 50.0f }, { RNDDST2, 9.0f }, { RNDAMT2, 50.0f },
            { DIFF, 50.0f }, { RTIME, 60.0f }, { RMIX, 40.0f }, { CHTYPE, 4.0f }, { CHMIX, 50.0f }, { CHDEC, 60.0f },
            { GFTYPE, 2.0f }, { GFFREQ, 3000.0f } } },
        { "HQ, mid, pitch and filter from the LFOs",
          { { HQ, 1.0f }, { GMODE, 1.0f }, { LFOD, 2.0f }, { LFOAMT, 80.0f }, { LFO2D, 5.0f }, { LFO2AMT, -50.0f },
            { RNDDST1, 8.0f }, { RNDAMT1, 40.0f }, { GFBK, 30.0f } } },
    };

    const std::pair<Restart, const char*> restarts[] = {
        { Restart::transportStart, "transport start" }, { Restart::reset, "reset()" }, { Restart::prepare, "prepareToPlay" } };

    for (const auto& session : sessions)
    {
        for (const auto& [how, name] : restarts)
        {
            SCOPED_TRACE (juce::String (session.name) + ", restarted by " + name);
            const auto after1s = bounce (session, how, 1.0);
            const auto after3s = bounce (session, how, 3.3);
            ASSERT_EQ (after1s.size(), after3s.size());
            EXPECT_TRUE (after1s == after3s);
            EXPECT_GT (*std::max_element (after1s.begin(), after1s.end()), 0.01f);
        }
    }
}
