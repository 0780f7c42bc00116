/*
 * Convolves up to two channels with a loaded impulse, then runs them through the voicing filters
 * and the power gain. A file arrives by a direct load or as a numbered request taken up later;
 * both end in load, which hands the impulse over and only then records its name. A request is
 * waiting while triedNumber differs from requestNumber. Where both locks are held, loadLock is
 * taken before fileLock.
 */
#include "Z9300CabChannel.h"

#include "SK_ImpulseFileReader.h"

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
    // The member initialiser has already set sampleRate, so the filters hold 44.1 kHz coefficients
    // until the host's rate arrives.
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
    // What the user picks now outranks a state's file still waiting.
    {
        const juce::ScopedLock sl (fileLock);
        triedNumber = requestNumber;
    }

    // fileLock is already released here: load takes loadLock first, and nesting the two the other
    // way round could deadlock against loadRequestedImpulse.
    return load (path);
}

void Z9300CabChannel::requestImpulseResponse (const juce::String& path)
{
    const juce::ScopedLock sl (fileLock);
    requestedImpulseFile = path;
    // Counting requests instead of comparing paths lets the same file be asked for again after a
    // failure.
    ++requestNumber;
}

Z9300CabChannel::Request Z9300CabChannel::loadRequestedImpulse (juce::String& path)
{
    // Held from picking the request to marking it tried, so no other load slips in between. load
    // takes it again, which works because juce::CriticalSection is re-entrant.
    const juce::ScopedLock loading (loadLock);
    juce::uint32 number;

    {
        const juce::ScopedLock sl (fileLock);

        if (triedNumber == requestNumber)
            return Request::none;

        path = requestedImpulseFile;
        number = requestNumber;
    }

    const bool loaded = load (path);

    {
        // A request made meanwhile stays waiting.
        const juce::ScopedLock sl (fileLock);

        // Moves forward only: if request 4 arrives while 3 is loading and a direct load marks 4 as
        // tried, writing 3 back would revive request 4.
        if (triedNumber < number)
            triedNumber = number;
    }

    return loaded ? Request::loaded : Request::failed;
}

juce::String Z9300CabChannel::getImpulseFile() const
{
    const juce::ScopedLock sl (fileLock);
    // After a failed attempt the numbers match again, so this falls back to the file in use.
    return triedNumber != requestNumber ? requestedImpulseFile : currentImpulseFile;
}

bool Z9300CabChannel::load (const juce::String& path)
{
    // Relative paths are resolved by the caller against the impulse folder;
    // here they would depend on the working directory, so they load nothing.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return false;

    const juce::ScopedLock loading (loadLock);
    juce::AudioBuffer<float> impulse;
    double fileRate = 0.0;
    const SK_ImpulseFileReader::Limits limits { maximumImpulseChannels, maximumImpulseSeconds, minimumFileRate, maximumFileRate };

    // Either failure returns before the name changes, so currentImpulseFile goes on naming the
    // last file handed over.
    if (SK_ImpulseFileReader::read (juce::File (path), limits, impulse, fileRate).failed()
        || ! postImpulse (impulse, fileRate))
        return false;

    {
        const juce::ScopedLock sl (fileLock);
        currentImpulseFile = path;
    }

    // Raised after the name is stored, so code that sees the flag finds the new name.
    impulseChanged = true;
    return true;
}

bool Z9300CabChannel::postImpulse (const juce::AudioBuffer<float>& impulse, double impulseSampleRate)
{
    return convolution.loadImpulse (impulse, impulseSampleRate, SK_Convolver::Normalise::yes);
}

void Z9300CabChannel::convolve (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const juce::ScopedNoDenormals noDenormals;

    // Until prepareConvolution has run, the block passes through unchanged.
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

    // The whole buffer is convolved before the loop below reads it back; channels past the second
    // keep their input.
    convolveChannels (buffer.getArrayOfWritePointers(), numChannels, numSamples);

    // Samples outside, channels inside: the two filter chains are independent
    // and run side by side.
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < numChannels; ++c)
            buffer.getWritePointer (c)[i] = voiceSample (c, buffer.getReadPointer (c)[i]);
}
