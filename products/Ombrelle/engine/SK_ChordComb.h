#pragma once

#include "SK_DelayLine.h"
#include "SK_FloorGuard.h"
#include "SK_SmoothedGain.h"

#include <limits>

// One feedback comb of the chord resonator, tuned to a MIDI note. A retune
// glides: the whole-sample delay is approached by a 100 ms smoother, which a
// 10 ms smoother follows. The loop carries a one-pole damping low-pass.
class SK_ChordComb
{
public:
    // Allocates the 160 ms line (longer than the lowest note's period) and
    // tunes to middle C with every smoother at 0.
    void setSampleRate (double fs);

    // A silent line written from index 0 and the glides from 0, as
    // setSampleRate leaves them (the note kept), or on their targets when
    // !fromZero: what follows no longer depends on the comb's history.
    void restart (bool fromZero = true) noexcept;

    // Sets the delay for the note's period; the glide starts from where it is.
    void setNote (int note) noexcept;

    // One sample: returns the line's output; damping 0 passes the loop
    // signal, 1 feeds nothing back (the low-pass state is dropped).
    float process (float x, float damping) noexcept;

    // process() over a block, each output times scale added to acc: the
    // same steps, with the smoothers and the write index held in registers.
    void processBlock (const float* x, const float* damping, float* acc, float scale, int n) noexcept;

    // Block steps for running several combs as lanes of one loop, for n up
    // to maxChunk: whether the glides are settled on a loop longer than the
    // block (every read then comes before the block's writes), the block's
    // reads, and its writes (stride apart) with the low-pass state after them.
    static constexpr int maxChunk = 64;
    bool readsClearOfBlock (int n) const noexcept;
    void readBlock (float* y, int n) const noexcept;
    void writeBlock (const float* v, int stride, int n, float lowpassAfter) noexcept;

    // Period of a MIDI note in ms (A4 = 440 Hz).
    static double periodMs (double note) noexcept;

    // Read positions at or below skRunawayBound, or not finite, read as 0.
    static float guardDelay (float d) noexcept;

    static constexpr float fullDamping = 0.999999f;

    double rate = 44100.0;
    float feedback = 0.98f;
    float delayTime = 0.0f;   // ms
    float delay = 0.0f;       // whole samples
    float lowpass = 0.0f;
    SK_DelayLine line;
    SK_SmoothedGain delaySmoother, baseSmoother, offsetSmoother;

private:
    void setDelayTime (double ms) noexcept;

    static bool delayClearOf (float delay, int size, int n) noexcept;
    bool glidesSettled() const noexcept;
    static void readRun (const float* data, int size, int w, float delay, float* y, int count) noexcept;

    // The note and rate the delay was last set for: the per-block retune
    // then skips the power and the division when nothing moved.
    int tunedNote = std::numeric_limits<int>::min();
    double tunedRate = 0.0;
};
