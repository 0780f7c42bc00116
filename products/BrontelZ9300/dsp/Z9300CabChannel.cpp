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
    : convolution (juce::dsp::Convolution::NonUniform { 1024 })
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

    const double fileRate = reader->sampleRate;
    const auto maximumLength = (juce::int64) std::llround (maximumImpulseSeconds * sampleRate);
    const auto length = (int) juce::jmin (reader->lengthInSamples, maximumLength);
    const auto channels = juce::jmin ((int) reader->numChannels, maximumImpulseChannels);

    // An empty or rateless file would leave the convolution without a usable
    // impulse; treat it like any other unreadable file.
    if (length <= 0 || channels <= 0 || ! (fileRate > 0.0 && std::isfinite (fileRate)))
        return false;

    juce::AudioBuffer<float> impulse (channels, length);

    if (! reader->read (&impulse, 0, length, 0, true, channels > 1))
        return false;

    for (int c = 0; c < channels; ++c)
    {
        auto* data = impulse.getWritePointer (c);

        for (int i = 0; i < length; ++i)
            data[i] = skFiniteOrZero (data[i]);
    }

    postImpulse (std::move (impulse), fileRate);
    return true;
}

void Z9300CabChannel::postImpulse (juce::AudioBuffer<float>&& impulse, double impulseSampleRate)
{
    const juce::SpinLock::ScopedLockType lock (slotLock);
    pendingImpulse = std::move (impulse);
    pendingSampleRate = impulseSampleRate;
    pending = true;
}

void Z9300CabChannel::convolve (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    {
        const juce::SpinLock::ScopedTryLockType lock (slotLock);

        if (lock.isLocked() && pending)
        {
            // Moved, not copied: the convolution's loader takes the storage.
            convolution.loadImpulseResponse (std::move (pendingImpulse), pendingSampleRate,
                                             juce::dsp::Convolution::Stereo::yes,
                                             juce::dsp::Convolution::Trim::no,
                                             juce::dsp::Convolution::Normalise::yes);
            pending = false;
        }
    }

    if (convolutionPrepared)
        convolution.process (context);
}

void Z9300CabChannel::processBuffer (juce::AudioBuffer<float>& buffer) noexcept
{
    const int numChannels = juce::jmin (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();

    if (numChannels == 0 || numSamples == 0)
        return;

    // A NaN inside the convolution's history would silence it for as long
    // as the response lasts.
    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        for (int i = 0; i < numSamples; ++i)
            data[i] = skFiniteOrZero (data[i]);
    }

    {
        juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
        convolve (juce::dsp::ProcessContextReplacing<float> (block));
    }

    for (int c = 0; c < numChannels; ++c)
    {
        auto* data = buffer.getWritePointer (c);
        auto& del = delay[c];
        auto& hp = highPass[c];
        auto& lp = lowPass[c];
        auto& res = resonance[c];
        auto& airShelf = air[c];
        auto& power = powerSmoother[c];

        for (int i = 0; i < numSamples; ++i)
        {
            float y = del.processSample (data[i]);
            y = hp.processHighpass (y);
            y = lp.processLowpass (y);
            y = res.processSample (y);
            y = airShelf.processSample (y);
            data[i] = skFiniteOrZero (y * power.tick());
        }
    }
}
