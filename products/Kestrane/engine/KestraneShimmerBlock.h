#pragma once

#include "SK_ShimmerPitchShifter.h"

// The shifter's block step (skShimmerProcessBlock's bits) split in passes.
// Everything that decides where the heads read (wobble oscillators, head
// sweep, crossfade, the lines' delay glide, read indices) does not depend on
// the audio, so it runs first for a slice of frames, on AVX2 lanes where the
// machine has them; the audio pass is then two interpolated reads, one write
// and the output filter per frame. The two lines are always written the same
// samples, so both heads read the first line's memory; both are still
// written, so the per-sample form can go on from any block. On AVX2/FMA
// machines (not exact) a slice whose memory does not wrap runs as one pass
// over groups of eight frames: the glides a group ahead, the reads from
// loads and lane permutes, the output's recursions as lanes; the read
// positions keep their bits.
class KestraneShimmerBlock
{
public:
    static constexpr int slice = 128;

    // In place, count samples. Lines out of step (never after this engine's
    // own set-up) and runs of fewer than four frames take the library's
    // block form. On AVX2/FMA machines the
    // output limiter is a fast tanh and the head smoothing and output filter
    // take fused steps, unless exact asks for the library's bits.
    static void process (SK_ShimmerPitchShifter& p, float* samples, int count, bool exact = false) noexcept;
};
