/*
 * Stands in for audio hardware behind JUCE's device interfaces, so that device handling can be
 * tested without a sound card. The device type hands out devices built from its own copy of a
 * Spec, and each device answers queries from the copy it holds. Opening a device changes that
 * copy, so later queries report what was asked for, while the type and devices created afterwards
 * keep the original values. No thread or timer calls the audio callback.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace standalone_tests
{

// A device that opens whatever it is asked for and never runs by itself;
// tests drive its callback or inspect what a settings control asked of it.
class FakeDevice : public juce::AudioIODevice
{
public:
    struct Spec
    {
        juce::StringArray inputNames { "In 1", "In 2" };
        juce::StringArray outputNames { "Out 1", "Out 2" };
        juce::Array<double> rates { 44100.0, 48000.0 };
        juce::Array<int> bufferSizes { 512 };
        double currentRate = 44100.0;
        int currentBufferSize = 512;
    };

    FakeDevice (const juce::String& deviceName, Spec s)
        : AudioIODevice (deviceName, "Fake"), spec (std::move (s))
    {
        // Sets the lowest bits, one for each name: two inputs give bits 0 and 1. All channels
        // therefore count as active until open() replaces the masks.
        ins.setRange (0, spec.inputNames.size(), true);
        outs.setRange (0, spec.outputNames.size(), true);
    }

    juce::StringArray getOutputChannelNames() override        { return spec.outputNames; }
    juce::StringArray getInputChannelNames() override         { return spec.inputNames; }
    juce::Array<double> getAvailableSampleRates() override    { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override       { return spec.bufferSizes; }
    // Follows the current size, so after opening with 256 the default is 256 too.
    int getDefaultBufferSize() override                       { return spec.currentBufferSize; }

    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override
    {
        ins = inputChannels;
        outs = outputChannels;

        // Zero or less keeps the current value: opening with rate 0 and size 256 leaves 44100 and
        // changes only the size. Other values are not compared with the offered lists, so 96000 is
        // accepted as well.
        if (sampleRate > 0.0)
            spec.currentRate = sampleRate;

        if (bufferSizeSamples > 0)
            spec.currentBufferSize = bufferSizeSamples;

        opened = true;
        // An empty string is JUCE's sign that opening succeeded.
        return {};
    }

    void close() override                                     { opened = false; }
    bool isOpen() override                                    { return opened; }
    // The callback is told before playing is set, so isPlaying() is still false inside
    // audioDeviceAboutToStart. The pointer is not stored; a test that wants blocks processed calls
    // the callback itself.
    void start (juce::AudioIODeviceCallback* cb) override     { if (cb != nullptr) cb->audioDeviceAboutToStart (this); playing = true; }
    void stop() override                                      { playing = false; }
    bool isPlaying() override                                 { return playing; }
    juce::String getLastError() override                      { return {}; }
    int getCurrentBufferSizeSamples() override                { return spec.currentBufferSize; }
    double getCurrentSampleRate() override                    { return spec.currentRate; }
    int getCurrentBitDepth() override                         { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outs; }
    juce::BigInteger getActiveInputChannels() const override  { return ins; }
    int getOutputLatencyInSamples() override                  { return 0; }
    int getInputLatencyInSamples() override                   { return 0; }

    Spec spec;
    juce::BigInteger ins, outs;
    // Starts out open, so a device can be used without calling open() first.
    bool opened = true, playing = false;
};

// A device type offering one fake device under a fixed name.
class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    explicit FakeDeviceType (FakeDevice::Spec s, bool separateInputsAndOutputs = true)
        : AudioIODeviceType ("Fake"), spec (std::move (s)), separate (separateInputsAndOutputs) {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override    { return { "Fake Device" }; }
    int getDefaultDeviceIndex (bool) const override           { return 0; }
    // Matches by name, not by object, so another instance with that name also gives 0; null gives
    // -1.
    int getIndexOfDevice (juce::AudioIODevice* d, bool) const override { return d != nullptr && d->getName() == "Fake Device" ? 0 : -1; }
    bool hasSeparateInputsAndOutputs() const override         { return separate; }

    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        // One matching name is enough, and the device has both its inputs and outputs even if the
        // other name is empty. The caller owns the result.
        if (outputName == "Fake Device" || inputName == "Fake Device")
            return new FakeDevice ("Fake Device", spec);

        return nullptr;
    }

private:
    FakeDevice::Spec spec;
    bool separate;
};

} // namespace standalone_tests
