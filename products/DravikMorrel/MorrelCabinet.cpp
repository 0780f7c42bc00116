/*
 * Decodes a built-in WAV image and hands it to the convolver, away from the audio thread. select()
 * just stores an atomic index; the loader's callback compares it with the loaded one and calls
 * load() when they differ. prepare() can make the same load itself, and loadLock keeps the two
 * apart. process() takes neither that lock nor a decoding step.
 */
#include "MorrelCabinet.h"
#include "MorrelCabinetData.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
    struct Image { const char* data; int size; };

    // The position in this table is the index used everywhere else. A row left out would compile
    // as a null image of size 0.
    const Image images[MorrelCabinet::numImages] = {
        { MorrelCabinetData::MorrelCab1_wav, MorrelCabinetData::MorrelCab1_wavSize },
        { MorrelCabinetData::MorrelCab2_wav, MorrelCabinetData::MorrelCab2_wavSize },
        { MorrelCabinetData::MorrelCab3_wav, MorrelCabinetData::MorrelCab3_wavSize },
        { MorrelCabinetData::MorrelCab4_wav, MorrelCabinetData::MorrelCab4_wavSize },
        { MorrelCabinetData::MorrelCab5_wav, MorrelCabinetData::MorrelCab5_wavSize },
        { MorrelCabinetData::MorrelCab6_wav, MorrelCabinetData::MorrelCab6_wavSize },
        { MorrelCabinetData::MorrelCab7_wav, MorrelCabinetData::MorrelCab7_wavSize },
    };
}

// The loader polls the requested index: the audio thread cannot signal without a lock.
MorrelCabinet::MorrelCabinet()
    : loader ("Morrel cabinet loader",
              [this]
              {
                  // Read once, so the index compared is the one loaded. Selections that come and
                  // go between two polls are never decoded.
                  const auto wanted = requestedIndex.load();

                  if (wanted != loadedIndex.load())
                      load (wanted);
              },
              5)
{
}

MorrelCabinet::~MorrelCabinet() = default;

const void* MorrelCabinet::getImageData (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numImages) ? images[index].data : nullptr;
}

int MorrelCabinet::getImageSize (int index) noexcept
{
    return juce::isPositiveAndBelow (index, numImages) ? images[index].size : 0;
}

juce::AudioBuffer<float> MorrelCabinet::decodeImage (int index, int maxFrames)
{
    if (! juce::isPositiveAndBelow (index, numImages))
        return {};

    juce::WavAudioFormat wav;
    // The stream reads the built-in data in place (false: no copy) and the reader owns the stream;
    // true deletes it if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (images[index].data, (size_t) images[index].size, false), true));

    if (reader == nullptr || reader->lengthInSamples <= 0)
        return {};

    // The minimum is taken in 64 bits before narrowing to int, so a very long file cannot overflow
    // it.
    const auto frames = (int) juce::jmin ((juce::int64) juce::jmax (1, maxFrames), reader->lengthInSamples);
    juce::AudioBuffer<float> response (1, frames);

    if (! reader->read (&response, 0, frames, 0, true, false))
        return {};

    return response;
}

void MorrelCabinet::load (int index)
{
    // prepare() already holds this lock when it calls load(); a juce::CriticalSection may be
    // entered again by the same thread.
    const juce::ScopedLock sl (loadLock);
    const auto response = decodeImage (index, maxLength.load());

    if (response.getNumSamples() > 0)
        convolver.loadImpulse (response, 44100.0, SK_Convolver::Normalise::yes);

    // Marked as loaded also when unreadable, so the loader does not retry forever.
    loadedIndex.store (index);
}

void MorrelCabinet::prepare (const juce::dsp::ProcessSpec& spec, int index)
{
    // Half a second of response at the host rate at most.
    const auto length = juce::jmax (1, juce::roundToInt (spec.sampleRate * 0.5));
    // exchange() returns the old length. A first prepare at 44100 Hz gives 22050, equal to the
    // initial value, but loadedIndex is still -1 and forces the load.
    const bool lengthChanged = maxLength.exchange (length) != length;

    if (juce::isPositiveAndBelow (index, numImages))
        requestedIndex.store (index);

    {
        const juce::ScopedLock sl (loadLock);

        // The convolver rebuilds the response it holds for the new rate
        // itself: decode only when a different image or length is wanted.
        if (lengthChanged || requestedIndex.load() != loadedIndex.load())
            load (requestedIndex.load());

        // Still under the lock, so the loader thread cannot hand over a response while the
        // convolver is being prepared.
        convolver.prepare (spec);
    }

    loader.start();
}

void MorrelCabinet::select (int index) noexcept
{
    if (juce::isPositiveAndBelow (index, numImages))
        requestedIndex.store (index);
}

void MorrelCabinet::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    convolver.process (context);

    auto& block = context.getOutputBlock();

    for (size_t c = 0; c < block.getNumChannels(); ++c)
        juce::FloatVectorOperations::multiply (block.getChannelPointer (c), makeUpGain, (int) block.getNumSamples());
}
