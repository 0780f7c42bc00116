#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <functional>
#include <vector>

// The loop every reference render runs: a processor over a number of frames
// in host blocks of varying length, its controls moved at given frames, its
// input written by the caller. Keeping it in one place keeps the renders
// comparable: the same block lengths and the same moment for every move.
namespace skreference
{
struct Move
{
    int atFrame;
    std::function<void()> apply;
};

struct RenderPlan
{
    int frames = 48000;
    std::vector<int> blockSizes { 512 };    // cycled
    std::vector<Move> moves;                // in frame order

    // When a move lands: before the first block that starts at or after its
    // frame, or before the block that holds its frame.
    enum class Timing { firstBlockFromFrame, blockHoldingFrame };
    Timing timing = Timing::firstBlockFromFrame;

    // The last block keeps its length; what it renders past the end is dropped.
    bool wholeLastBlock = false;

    int channels = 2;
};

// Per channel, `plan.frames` samples of output. `fill` writes a block's input
// (the buffer holds exactly the block's length) given its first frame.
inline std::vector<std::vector<float>> renderWithMoves (juce::AudioProcessor& processor, const RenderPlan& plan,
                                                        const std::function<void (juce::AudioBuffer<float>&, int)>& fill)
{
    const int largest = *std::max_element (plan.blockSizes.begin(), plan.blockSizes.end());
    std::vector<std::vector<float>> out ((size_t) plan.channels, std::vector<float> ((size_t) plan.frames));
    juce::AudioBuffer<float> buffer (plan.channels, largest);
    juce::MidiBuffer midi;
    size_t nextMove = 0;

    for (int position = 0, b = 0; position < plan.frames; ++b)
    {
        const int size = plan.blockSizes[(size_t) b % plan.blockSizes.size()];
        const int n = plan.wholeLastBlock ? size : std::min (size, plan.frames - position);
        const int moveLimit = plan.timing == RenderPlan::Timing::firstBlockFromFrame ? position : position + n - 1;

        while (nextMove < plan.moves.size() && plan.moves[nextMove].atFrame <= moveLimit)
            plan.moves[nextMove++].apply();

        buffer.setSize (plan.channels, n, false, false, true);
        fill (buffer, position);
        processor.processBlock (buffer, midi);

        const int kept = std::min (n, plan.frames - position);

        for (int ch = 0; ch < plan.channels; ++ch)
            std::copy (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + kept, out[(size_t) ch].begin() + position);

        position += n;
    }

    return out;
}
}
