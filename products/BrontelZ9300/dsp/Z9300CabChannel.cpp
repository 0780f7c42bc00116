#include "Z9300CabChannel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace
{
constexpr float highPassDefaultHz = 10.0f;
constexpr float lowPassDefaultHz = 19000.0f;
constexpr double airDefaultHz = 2500.0, airQ = 0.71;
constexpr double resonanceDefaultHz = 75.0, resonanceQ = 0.79;
constexpr double delayDefaultHz = 20000.0, delayQ = 0.7071;

// The convolution uses at most a stereo pair of the file.
constexpr int maximumImpulseChannels = 2;
}

Z9300CabChannel::Z9300CabChannel()
{
    prepare (sampleRate);
}

Z9300CabChannel::~Z9300CabChannel() = default;

void Z9300CabChannel::prepare (double fs)
{
    if (! (fs > 0.0 && std::isfinite (fs)))
        return;

    sampleRate = fs;

    for (int c = 0; c < 2; ++c)
    {
        highPass[c].sampleRate = fs;
        highPass[c].setCutoff (highPassDefaultHz);
        lowPass[c].sampleRate = fs;
        lowPass[c].setCutoff (lowPassDefaultHz);

        air[c].prepare (fs);
        air[c].setParameters (SK_SvfFilter::highShelf, airDefaultHz, airQ, 0.0);
        resonance[c].prepare (fs);
        resonance[c].setParameters (SK_SvfFilter::bell, resonanceDefaultHz, resonanceQ, 0.0);
        delay[c].prepare (fs);
        delay[c].setParameters (SK_SvfFilter::allpass, delayDefaultHz, delayQ, 0.0);

        powerSmoother[c].setTime (0.01f, fs);
        powerSmoother[c].value = 0.0f;
    }
}

void Z9300CabChannel::prepareConvolution (const juce::dsp::ProcessSpec& spec)
{
    convolution.prepare (spec);
    convolutionPrepared = true;
}

void Z9300CabChannel::setImpulseFolder (const juce::String& folder)
{
    impulseFolder = folder;
}

bool Z9300CabChannel::loadImpulseResponse (const juce::String& path)
{
    // Relative paths are resolved by the caller against the impulse folder;
    // here they would depend on the working directory, so they load nothing.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    if (juce::File (path).getFileExtension() == snkIrExtension)
        return loadSnkIrImpulse (path);

    return loadWavImpulse (path);
}

bool Z9300CabChannel::loadWavImpulse (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);

    if (! file.existsAsFile())
        return false;

    auto stream = std::make_unique<juce::FileInputStream> (file);

    if (! stream->openedOk())
        return false;

    if (! readImpulse (std::move (stream)))
        return false;

    currentImpulseFile = path;
    impulseChanged = true;
    return true;
}

bool Z9300CabChannel::loadSnkIrImpulse (const juce::String& path)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::File file (path);

    if (! file.existsAsFile() || file.getFileExtension() != snkIrExtension)
        return false;

    juce::MemoryBlock text;

    if (! file.loadFileAsData (text))
        return false;

    // One line of standard Base64 and nothing else: any other character,
    // a line break included, makes the file unreadable.
    const auto base64 = juce::String::fromUTF8 (static_cast<const char*> (text.getData()), (int) text.getSize());

    if (base64.isEmpty() || base64.length() % 4 != 0)
        return false;

    juce::MemoryOutputStream decoded;

    if (! juce::Base64::convertFromBase64 (decoded, base64))
        return false;

    if (! readImpulse (std::make_unique<juce::MemoryInputStream> (decoded.getData(), decoded.getDataSize(), false)))
        return false;

    currentImpulseFile = path;
    impulseChanged = true;
    return true;
}

bool Z9300CabChannel::readImpulse (std::unique_ptr<juce::InputStream> stream)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));

    if (reader == nullptr)
        return false;

    // A header rate far outside any recording would make the resampled
    // response enormous; the length cap is in seconds of the file's own rate.
    const double fileRate = reader->sampleRate;

    if (! (fileRate >= minimumFileRate && fileRate <= maximumFileRate))
        return false;

    const auto maximumLength = (juce::int64) std::llround (maximumImpulseSeconds * fileRate);
    const auto length = (int) juce::jmin (reader->lengthInSamples, maximumLength);
    const auto channels = juce::jmin ((int) reader->numChannels, maximumImpulseChannels);

    if (length <= 0 || channels <= 0)
        return false;

    juce::AudioBuffer<float> impulse (channels, length);

    if (! reader->read (&impulse, 0, length, 0, true, channels > 1))
        return false;

    bool audible = false;

    for (int c = 0; c < channels; ++c)
    {
        auto* data = impulse.getWritePointer (c);

        for (int i = 0; i < length; ++i)
        {
            data[i] = skFiniteOrZero (data[i]);
            audible = audible || data[i] != 0.0f;
        }
    }

    // Nothing but zeros, NaN or infinities would silence the cabinet.
    if (! audible)
        return false;

    return postImpulse (impulse, fileRate);
}

bool Z9300CabChannel::postImpulse (const juce::AudioBuffer<float>& impulse, double impulseSampleRate)
{
    return convolution.loadImpulse (impulse, impulseSampleRate, SK_Convolver::Normalise::yes);
}

void Z9300CabChannel::convolve (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    if (convolutionPrepared)
        convolution.process (context);
}

void Z9300CabChannel::convolveChannels (float* const* channels, int numChannels, int numSamples) noexcept
{
    numChannels = juce::jmin (numChannels, 2);

    if (numChannels <= 0 || numSamples <= 0)
        return;

    // A NaN inside the convolution's history would silence it for as long
    // as the response lasts.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[c][i] = skFiniteOrZero (channels[c][i]);

    juce::dsp::AudioBlock<float> block (channels, (size_t) numChannels, (size_t) numSamples);
    convolve (juce::dsp::ProcessContextReplacing<float> (block));
}

void Z9300CabChannel::processBuffer (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();

    convolveChannels (buffer.getArrayOfWritePointers(), numChannels, numSamples);

    // Samples outside, channels inside: the two filter chains are independent
    // and run side by side.
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            buffer.getWritePointer (c)[i] = voiceSample (c, buffer.getReadPointer (c)[i]);
}
