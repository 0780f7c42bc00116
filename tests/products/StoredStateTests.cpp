#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdlib>
#include <memory>

// States saved by earlier builds of the product this program links must read
// back as they did: a fresh processor restored from one holds what that build
// held after reading it, so it writes the same bytes that build wrote after
// reading it (<name>.readback.state; the same as the state itself unless the
// product settles a value on reading, as Ombrelle's chord type does). Each
// state was written by a build of its day with the recipe below;
// SK_WRITE_STORED_STATES=1 writes missing ones with the current build.

namespace
{
    const juce::File storedStateFolder { SK_STORED_STATE_DIR };

    // Every parameter moved off its default, spread over its range.
    void moveEveryParameter (juce::AudioProcessor& processor)
    {
        int index = 0;
        for (auto* parameter : processor.getParameters())
        {
            const auto spread = std::fmod (0.137f + 0.618034f * (float) ++index, 1.0f);
            parameter->setValue (spread);
        }
    }

    struct Recipe
    {
        const char* name;
        void (*prepare) (juce::AudioProcessor&);
    };

    void PrintTo (const Recipe& r, std::ostream* os) { *os << r.name; }

    constexpr Recipe recipes[] = {
        { "default", [] (juce::AudioProcessor&) {} },
        { "every-parameter-moved", moveEveryParameter },
    };

    std::unique_ptr<juce::AudioProcessor> makeProcessor()
    {
        return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
    }

    juce::MemoryBlock stateOf (juce::AudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::MemoryBlock readBack (const juce::MemoryBlock& state)
    {
        auto reader = makeProcessor();
        reader->setStateInformation (state.getData(), (int) state.getSize());
        return stateOf (*reader);
    }

    void writeIfMissing (const juce::File& file, const juce::MemoryBlock& data)
    {
        if (! file.existsAsFile())
            ASSERT_TRUE (storedStateFolder.createDirectory() && file.replaceWithData (data.getData(), data.getSize()));
    }
}

class StoredStates : public ::testing::TestWithParam<Recipe> {};

TEST_P (StoredStates, ReadBackExactly)
{
    const auto stateFile = storedStateFolder.getChildFile (juce::String (GetParam().name) + ".state");
    const auto readBackFile = storedStateFolder.getChildFile (juce::String (GetParam().name) + ".readback.state");

    if (std::getenv ("SK_WRITE_STORED_STATES") != nullptr)
    {
        auto writer = makeProcessor();
        GetParam().prepare (*writer);
        writeIfMissing (stateFile, stateOf (*writer));

        juce::MemoryBlock written;
        ASSERT_TRUE (stateFile.loadFileAsData (written));
        writeIfMissing (readBackFile, readBack (written));
    }

    juce::MemoryBlock stored, expected;
    ASSERT_TRUE (stateFile.loadFileAsData (stored)) << stateFile.getFullPathName();
    ASSERT_TRUE (readBackFile.loadFileAsData (expected)) << readBackFile.getFullPathName();

    const auto rewritten = readBack (stored);
    EXPECT_EQ (rewritten.toString(), expected.toString());
    EXPECT_TRUE (rewritten == expected);

    // Reading is settled: what was read reads back the same again.
    EXPECT_TRUE (readBack (rewritten) == rewritten);
}

INSTANTIATE_TEST_SUITE_P (Saved, StoredStates, ::testing::ValuesIn (recipes),
                          [] (const auto& row)
                          {
                              return juce::String (row.param.name).replaceCharacter ('-', '_').toStdString();
                          });
