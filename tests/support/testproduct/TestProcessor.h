/*
 * Gives library and widget tests a small processor whose parameters are real but whose audio
 * callback does nothing. The constructor registers the parameters and sets them to their defaults.
 * writeState puts the preset name and parameter values into XML, and getStateInformation packs
 * that XML as binary. readPresetXml takes such an element back and records the call in readCount
 * and lastReadWasHostState for tests to look at.
 */
#pragma once

#include "SK_NewFloatParameter.h"
#include "SK_PluginProcessor.h"
#include "SK_StateXml.h"

// A small product processor for exercising the shared members.
class TestProcessor : public SK_PluginProcessor
{
public:
    explicit TestProcessor (bool monoInput = false)
        : SK_PluginProcessor (BusesProperties()
                                  .withInput ("Input", monoInput ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo(), true)
                                  .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // addParameter passes ownership to the AudioProcessor, so gain, drive and hq are plain
        // pointers that stay valid as long as this object. The order of these calls decides the
        // order of the parameter indexes.
        addParameter (gain  = new SK_NewFloatParameter (this, "IGAIN", "Input Gain", { -24.0f, 24.0f }, 0.0f, "dB", attributes()));
        addParameter (drive = new SK_NewFloatParameter (this, "DRIVE", "Drive", { 0.0f, 10.0f }, 5.0f, "", attributes()));
        addParameter (hq    = new SK_NewFloatParameter (this, "HQ", "HQ", { 0.0f, 1.0f, 1.0f }, 0.0f, "",
                                                        attributes().withSteps (2, true)));

        // Both calls work on the 0..1 scale: a default of 0 dB in -24..24 becomes 0.5.
        for (auto* p : getParameters())
            p->setValue (p->getDefaultValue());
    }

    // What every parameter of the test product shares: Brontel Z9300's choices.
    static SK_ParameterAttributes attributes()
    {
        return SK_ParameterAttributes().withChoices ("Hiss|Mid|Full");
    }

    bool readPresetXml (const juce::XmlElement& element, bool fromHostState) override
    {
        // Refused before anything changes, so a foreign element leaves the counter, preset name
        // and parameters as they were.
        if (! SK_StateXml::hasStateTag (element))
            return false;

        ++readCount;
        lastReadWasHostState = fromHostState;
        setCurrentPresetName (element.getStringAttribute ("presetName"));

        // A parameter for which no value is read from the element keeps its present value.
        for (auto* p : getParameters())
            if (auto v = SK_StateXml::readNormalised (element, SK_StateXml::attributeNameFor (*p)))
                setParameterValue (*p, *v);

        return true;
    }

    std::unique_ptr<juce::XmlElement> writeState() const
    {
        auto element = SK_StateXml::createElement (getCurrentPresetName());
        SK_StateXml::writeParameters (*element, *this);
        return element;
    }

    const juce::String getName() const override                         { return "Test"; }
    void prepareToPlay (double, int) override                           {}
    void releaseResources() override                                    {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override                        { return 0.0; }
    juce::AudioProcessorEditor* createEditor() override                 { return nullptr; }
    bool hasEditor() const override                                     { return false; }
    void getStateInformation (juce::MemoryBlock& data) override         { copyXmlToBinary (*writeState(), data); }

    SK_NewFloatParameter* gain = nullptr;
    SK_NewFloatParameter* drive = nullptr;
    SK_NewFloatParameter* hq = nullptr;
    int readCount = 0;
    bool lastReadWasHostState = false;
};
