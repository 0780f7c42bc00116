// Rules every product keeps, checked on the built VST3s the way a host
// loads them: one table of products, one test per rule.
#include "HostedPlugin.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{
struct ProductRow
{
    const char* name;
    const char* bundle;
    // Host values that leave only the dry signal in the output.
    std::vector<std::pair<const char*, float>> drySetting;
    // The dry signal's fixed level: Brontel Z9300 scales its input by -0.1.
    float dryGain;
    // Host values for the bounces. The cabinet convolver moves from
    // estimated to measured FFT plans on a worker thread in its first second
    // in a process (last bits only), so bounces then are compared with it off.
    std::vector<std::pair<const char*, float>> bounceSetting;
};

const ProductRow products[] = {
    { "Brontel Z9300", SK_BRONTELZ9300_VST3_BUNDLE, { { "Power", 0.0f } }, -0.1f, {} },
    { "Dravik Morrel", SK_DRAVIKMORREL_VST3_BUNDLE, { { "Power", 0.0f }, { "Cab Power", 0.0f } }, 1.0f, { { "Cab Power", 0.0f } } },
    { "Ulmaroom", SK_ULMAROOM_VST3_BUNDLE, { { "Mix", 0.0f } }, 1.0f, {} },
    // Kestrane's dry share is scaled by Input, as its wet input is.
    { "Kestrane", SK_KESTRANE_VST3_BUNDLE, { { "Wet", 0.0f }, { "Input", 1.0f } }, 1.0f, {} },
    { "Ombrelle", SK_OMBRELLE_VST3_BUNDLE, { { "Mix", 0.0f } }, 1.0f, {} },
};

void PrintTo (const ProductRow& row, std::ostream* os) { *os << row.name; }

constexpr double rate = 48000.0;
constexpr int block = 441;   // no power of two: runs split where a product's own slices do not

// A host's transport: stopped where it stands, or playing from 0 and
// advanced a block at a time.
struct Transport final : juce::AudioPlayHead
{
    bool playing = false;
    juce::int64 position = 0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const auto seconds = (double) position / rate;
        info.setIsPlaying (playing);
        info.setTimeInSamples (position);
        info.setTimeInSeconds (seconds);
        info.setBpm (120.0);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setPpqPosition (seconds * 2.0);
        info.setPpqPositionOfLastBarStart (std::floor (seconds * 0.5) * 4.0);
        return info;
    }
};

// The first sample where two renders differ, or nothing.
std::optional<std::string> firstDifference (const std::vector<float>& got, const std::vector<float>& expected)
{
    if (got.size() != expected.size())
        return "lengths " + std::to_string (got.size()) + " and " + std::to_string (expected.size());

    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != expected[i])
            return "frame " + std::to_string (i / 2) + (i % 2 == 0 ? " left: " : " right: ")
                   + juce::String (got[i], 9).toStdString() + " where " + juce::String (expected[i], 9).toStdString()
                   + " was expected";

    return std::nullopt;
}

class FamilyRules : public sktest::HostedPlugin, public ::testing::WithParamInterface<ProductRow>
{
protected:
    FamilyRules() : HostedPlugin (GetParam().bundle) {}

    void report (const std::optional<std::string>& failure)
    {
        if (failure.has_value())
            ADD_FAILURE() << *failure;
    }

    // Plucked notes over both channels, slightly different per channel, and a
    // burst of seeded noise in every second: the treble shows a fractional delay.
    static void fillSignal (juce::AudioBuffer<float>& buffer, juce::int64 offset)
    {
        fillGuitarLike (buffer, rate, offset);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = offset + i;

                if (t % 48000 < 4800)
                {
                    juce::Random random (t * 2 + ch);
                    buffer.addSample (ch, i, 0.3f * (random.nextFloat() * 2.0f - 1.0f));
                }
            }
    }

    // Channels for every bus (Dravik Morrel's effects loop too), the main
    // stereo pair first; the others stay silent.
    static juce::AudioBuffer<float> hostBuffer (const juce::AudioPluginInstance& instance)
    {
        return juce::AudioBuffer<float> (std::max ({ 2, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels() }), block);
    }

    // `seconds` of the signal from its start (or silence), the input and
    // output kept as interleaved stereo; a playing transport moves on.
    static void play (juce::AudioPluginInstance& instance, Transport* transport, double seconds, bool silent,
                      std::vector<float>* input, std::vector<float>* output)
    {
        auto buffer = hostBuffer (instance);
        juce::MidiBuffer midi;

        for (int b = 0; b < (int) (seconds * rate / block); ++b)
        {
            const auto offset = (juce::int64) b * block;

            buffer.clear();

            if (! silent)
            {
                juce::AudioBuffer<float> main (buffer.getArrayOfWritePointers(), 2, block);
                fillSignal (main, offset);
            }

            for (int i = 0; input != nullptr && i < block; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    input->push_back (buffer.getSample (ch, i));

            instance.processBlock (buffer, midi);

            for (int i = 0; output != nullptr && i < block; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    output->push_back (buffer.getSample (ch, i));

            if (transport != nullptr && transport->playing)
                transport->position += block;
        }
    }
};
}

// With HQ on and the dry setting, the output is the input delayed by the
// latency the host compensates, bit for bit: a parallel dry track lines up
// with it, no comb filtering, no treble loss.
TEST_P (FamilyRules, HqDrySettingIsTheInputShiftedByTheReportedLatency)
{
    auto instance = load (rate, block);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (rate, block);

    for (const auto& [name, value] : GetParam().drySetting)
    {
        auto* parameter = parameterNamed (*instance, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }

    auto buffer = hostBuffer (*instance);
    juce::MidiBuffer midi;
    const auto latency = latencyWithHq (*instance, 1.0f, buffer, midi);

    // The fades settle in the first second; the second one is compared.
    std::vector<float> input, output;
    play (*instance, nullptr, 2.0, false, &input, &output);

    const auto frames = output.size() / 2;
    std::vector<float> got, expected;

    for (auto i = frames / 2; i < frames; ++i)
        for (size_t ch = 0; ch < 2; ++ch)
        {
            got.push_back (output[2 * i + ch]);
            expected.push_back (GetParam().dryGain * input[2 * (i - (size_t) latency) + ch]);
        }

    auto difference = firstDifference (got, expected);

    if (difference.has_value())
        difference = "with a reported latency of " + std::to_string (latency) + ", in the second second's " + *difference;

    report (difference);
}

// Two bounces of the same session are the same: loaded afresh, idling with
// the transport stopped for different times (each long enough for a
// circuit's start-up to settle), then playing the same input from the same
// start, two instances give the same output bit for bit.
TEST_P (FamilyRules, BouncesAfterDifferentIdleTimesAreTheSame)
{
    std::vector<float> renders[2];
    const double idleSeconds[] = { 3.0, 6.5 };

    for (int r = 0; r < 2; ++r)
    {
        auto instance = load (rate, block);
        ASSERT_NE (instance, nullptr);
        Transport transport;
        instance->setPlayHead (&transport);

        for (const auto& [name, value] : GetParam().bounceSetting)
        {
            auto* parameter = parameterNamed (*instance, name);
            ASSERT_NE (parameter, nullptr) << name;
            parameter->setValueNotifyingHost (value);
        }

        instance->prepareToPlay (rate, block);

        play (*instance, &transport, idleSeconds[r], true, nullptr, nullptr);
        transport.playing = true;
        play (*instance, &transport, 3.0, false, nullptr, &renders[r]);

        instance->releaseResources();
        instance->setPlayHead (nullptr);
    }

    report (firstDifference (renders[1], renders[0]));
}

INSTANTIATE_TEST_SUITE_P (EveryProduct, FamilyRules, ::testing::ValuesIn (products),
                          [] (const ::testing::TestParamInfo<ProductRow>& info)
                          {
                              return juce::String (info.param.name).removeCharacters (" ").toStdString();
                          });
