/*
 * Synthesises impulse responses from the factory voicings and checks their level, decay and
 * spectrum, then follows one response through its whole export path: samples to WAV bytes, WAV to
 * Base64 text, and back again to samples. The spectrum is judged by ratios between single
 * frequencies, so overall loudness does not matter there.
 */
#include <gtest/gtest.h>

#include "DspTestSignals.h"
#include "SK_CabinetIrGenerator.h"

#include <cmath>

namespace
{
// Magnitude of the response at hz (direct DFT bin).
double magnitudeAt (const juce::AudioBuffer<float>& ir, double fs, double hz)
{
    std::complex<double> acc;
    // The sum is not divided by the length, which cancels out in the ratios taken below; hz need
    // not fall on a multiple of fs / N.
    for (int i = 0; i < ir.getNumSamples(); ++i)
        acc += (double) ir.getSample (0, i) * std::polar (1.0, -2.0 * dsptest::pi * hz * i / fs);
    return std::abs (acc);
}
}

TEST (CabinetIrGenerator, EveryVoicingSoundsLikeAGuitarCabinet)
{
    const double fs = 48000.0;

    for (const auto& v : cabinetFactoryVoicings)
    {
        const auto ir = SK_CabinetIrGenerator::synthesise (v, fs, 9600);
        ASSERT_EQ (ir.getNumSamples(), 9600);
        EXPECT_NEAR (ir.getMagnitude (0, 0, 9600), 0.9f, 1.0e-6f) << v.name;

        for (int i = 0; i < 9600; ++i)
            ASSERT_TRUE (std::isfinite (ir.getSample (0, i))) << v.name;

        // Faded to silence at the end.
        EXPECT_LT (std::abs (ir.getSample (0, 9599)), 1.0e-3f) << v.name;

        // Band-limited: the mids carry far more than deep bass or the top octave.
        const double mid = magnitudeAt (ir, fs, 1000.0);
        EXPECT_GT (dsptest::db (mid / magnitudeAt (ir, fs, 25.0)), 12.0) << v.name;
        EXPECT_GT (dsptest::db (mid / magnitudeAt (ir, fs, 12000.0)), 20.0) << v.name;
    }
}

TEST (CabinetIrGenerator, DeterministicAndEncodedAsStrictSnkIr)
{
    const auto& v = cabinetFactoryVoicings[0];
    const auto a = SK_CabinetIrGenerator::synthesise (v, 44100.0, 4410);
    const auto b = SK_CabinetIrGenerator::synthesise (v, 44100.0, 4410);
    // Exact equality: any noise in the synthesis has to come out the same on each run.
    for (int i = 0; i < 4410; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i));

    const auto other = SK_CabinetIrGenerator::synthesise (cabinetFactoryVoicings[1], 44100.0, 4410);
    EXPECT_NE (a.getSample (0, 200), other.getSample (0, 200));

    const auto wav = SK_CabinetIrGenerator::encodeWav (a, 44100.0);
    const auto text = SK_CabinetIrGenerator::encodeSnkIr (wav);
    EXPECT_EQ (text.length() % 4, 0);
    EXPECT_TRUE (text.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));

    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, text));
    EXPECT_EQ (decoded.getMemoryBlock(), wav);

    // The WAV reads back as the 24-bit rendering of the response.
    juce::WavAudioFormat format;
    // The stream refers to wav without copying it, so wav must outlive the reader, which owns the
    // stream.
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (wav, false), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, 4410);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    juce::AudioBuffer<float> back (1, 4410);
    reader->read (&back, 0, 4410, 0, true, false);
    for (int i = 0; i < 4410; ++i)
        ASSERT_NEAR (back.getSample (0, i), a.getSample (0, i), 1.0e-6f);
}
