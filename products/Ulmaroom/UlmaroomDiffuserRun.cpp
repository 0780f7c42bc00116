/*
 * Runs a stereo diffuser's chain of all-passes over each channel in place, eight samples at a time
 * where the compiler allows it, else one by one. process derives the delays for the diffuser's
 * sample rate, checks the diffuser's buffers against them and cuts the block into chunks short
 * enough that no sample depends on a slot written in the same chunk. For each chunk it settles the
 * blend amount, then runChannel takes left and right through their own stages. Buffers and
 * modulation stay the diffuser's: its write positions are copied in at the start and stored back
 * at the end.
 */
#include "UlmaroomDiffuserRun.h"
#include "SK_Denormals.h"
#include "SK_SimdClones.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
constexpr int numStages = SK_StereoDiffuser::numStages;
// Used for both the feedback and the feedforward path, which is what makes a stage all-pass; being
// below 1, it lets the recirculating part die away.
constexpr float allpassGain = 0.625f;

#if defined(__GNUC__) && ! defined(__clang__) && defined(__SSE2__)
 // Clang defines __GNUC__ too, hence its explicit exclusion; it takes the one-sample loop, as do
 // targets without SSE2.
 #define ULMAROOM_DIFFUSER_LANES 1
typedef float Eight __attribute__ ((vector_size (32)));
typedef int EightInts __attribute__ ((vector_size (32)));
#endif

// One all-pass of a run: its buffer, the slot written next and the slot read with it.
struct Stage
{
    float* buffer;
    int length, write, read;
};

// The four all-passes over x[0..n) and the blend with the input, in place;
// the amount is e[i], or constant when e is null.
[[gnu::always_inline]] inline void runChannel (Stage* stages, float* x, const float* e, float constant, int n) noexcept
{
    constexpr float g = allpassGain;

    auto advance = [stages] (int by)
    {
        for (int k = 0; k < numStages; ++k)
        {
            auto& s = stages[k];
            s.write += by;
            s.read += by;
            // One subtraction is enough, as by never exceeds the length: with length 960, write
            // 956 and by 8, 964 becomes 4.
            if (s.write >= s.length) s.write -= s.length;
            if (s.read >= s.length) s.read -= s.length;
        }
    };

   #if ULMAROOM_DIFFUSER_LANES
    // Floats just above 0.1 lie about 7.5e-9 apart, so adding and subtracting the guard turns a
    // value below about 3.7e-9 into exactly 0.
    const Eight gv = Eight {} + g, guard = Eight {} + 0.1f, one = Eight {} + 1.0f;

    for (int i = 0; i < n;)
    {
        // whole vectors up to the first position that wraps
        int run = n - i;

        for (int k = 0; k < numStages; ++k)
            run = std::min ({ run, stages[k].length - stages[k].write, stages[k].length - stages[k].read });

        // Rounded down to whole vectors, possibly to 0. With length 960, write at 940, 40 samples
        // left and the reads further from the end, 20 fit and run is 16; the vector after the loop
        // then writes slots 956 to 959 and 0 to 3.
        run &= ~7;

        for (int j = 0; j < run; j += 8)
        {
            Eight in, amountOf = Eight {} + constant;
            std::memcpy (&in, x + i + j, sizeof (in));
            if (e != nullptr)
                std::memcpy (&amountOf, e + i + j, sizeof (amountOf));

            // the buffers recirculate: NaN and Inf read as 0
            Eight v = (Eight) ((EightInts) in & (((EightInts) in & 0x7fffffff) <= 0x7f7fffff));

            // Eight samples may pass one stage before the next: a full vector needs a chunk of at
            // least 8, and process keeps chunks shorter than every delay, so no lane waits for a
            // slot this vector writes.
            for (int k = 0; k < numStages; ++k)
            {
                Eight d;
                std::memcpy (&d, stages[k].buffer + stages[k].read + j, sizeof (d));
                // the guard flushes denormals: no fast-math here folds it away
                const Eight w = ((v - gv * d) + guard) - guard;
                std::memcpy (stages[k].buffer + stages[k].write + j, &w, sizeof (w));
                v = gv * w + d;
            }

            const Eight out = (one - amountOf) * in + amountOf * v;
            std::memcpy (x + i + j, &out, sizeof (out));
        }

        advance (run);
        i += run;

        if (i >= n)
            break;

        // the vector across a wrap (or the last few samples): the same
        // steps, the buffers that wrap in it read and written element by element
        const int m = std::min (8, n - i);
        // Lanes from m on are padding: they are computed with the rest, but reach neither the
        // buffers nor x.
        alignas (32) float inputs[8] {}, amounts[8] { constant, constant, constant, constant, constant, constant, constant, constant }, outputs[8];
        std::copy (x + i, x + i + m, inputs);
        if (e != nullptr)
            std::copy (e + i, e + i + m, amounts);
        Eight in, amountOf;
        std::memcpy (&in, inputs, sizeof (in));
        std::memcpy (&amountOf, amounts, sizeof (amountOf));

        Eight v = (Eight) ((EightInts) in & (((EightInts) in & 0x7fffffff) <= 0x7f7fffff));

        for (int k = 0; k < numStages; ++k)
        {
            const auto& s = stages[k];
            Eight d;

            if (s.read + 8 <= s.length)
            {
                std::memcpy (&d, s.buffer + s.read, sizeof (d));
            }
            else
            {
                alignas (32) float delayed[8];
                for (int j = 0; j < 8; ++j)
                    delayed[j] = s.buffer[s.read + j >= s.length ? s.read + j - s.length : s.read + j];
                std::memcpy (&d, delayed, sizeof (d));
            }

            const Eight w = ((v - gv * d) + guard) - guard;

            // With m below 8 a whole-vector store would also overwrite slots whose samples have
            // not been processed yet.
            if (m == 8 && s.write + 8 <= s.length)
            {
                std::memcpy (s.buffer + s.write, &w, sizeof (w));
            }
            else
            {
                alignas (32) float written[8];
                std::memcpy (written, &w, sizeof (w));
                for (int j = 0; j < m; ++j)
                    s.buffer[s.write + j >= s.length ? s.write + j - s.length : s.write + j] = written[j];
            }

            v = gv * w + d;
        }

        const Eight out = (one - amountOf) * in + amountOf * v;
        std::memcpy (outputs, &out, sizeof (out));
        std::copy (outputs, outputs + m, x + i);

        advance (m);
        i += m;
    }
   #else
    for (int i = 0; i < n; ++i)
    {
        float v = skFiniteOrZero (x[i]);

        for (int k = 0; k < numStages; ++k)
        {
            auto& s = stages[k];
            const float d = s.buffer[s.read];
            const float w = skFlushDenormal (v - g * d);
            s.buffer[s.write] = w;
            v = g * w + d;
        }

        const float amount = e != nullptr ? e[i] : constant;
        x[i] = (1.0f - amount) * x[i] + amount * v;
        advance (1);
    }
   #endif
}
}

SK_SIMD_CLONES_EXACT void UlmaroomDiffuserRun::process (SK_StereoDiffuser& diffuser, float* left, float* right, float amount, int count) noexcept
{
    if (left == nullptr || right == nullptr)
        return;

    // The delays of the stage-by-stage form, and the longest run whose reads
    // all lie behind its writes.
    if (diffuser.sampleRate != delaysRate)
    {
        delaysRate = diffuser.sampleRate;
        bufferLength = (int) (delaysRate * 20.0 * 0.001);
        most = 128;

        for (int c = 0; c < 2; ++c)
        {
            for (int k = 0; k < numStages; ++k)
            {
                const auto ms = (c == 0 ? SK_StereoDiffuser::leftMs : SK_StereoDiffuser::rightMs)[(size_t) k];
                delays[c][k] = (int) (float) (int) ((double) ms * delaysRate * 0.001);
                // Keeps the slots read and the slots written in a chunk apart in both directions
                // round the buffer. A delay of 300 in a buffer of 960 allows 299 and 660, so the
                // cap of 128, the size of e, stands; a delay of 0 gives -1 and rules the chunked
                // form out.
                most = std::min ({ most, delays[c][k] - 1, bufferLength - delays[c][k] });
            }
        }

        // The wrap handling spans 8 slots and wraps once, so shorter buffers (rates under 800 Hz)
        // are left to the diffuser.
        if (bufferLength < 16)
            most = 0;
    }

    Stage stages[2][numStages];
    bool fits = most >= 1;

    for (int c = 0; c < 2; ++c)
    {
        for (int k = 0; k < numStages; ++k)
        {
            auto& line = (c == 0 ? diffuser.leftStages : diffuser.rightStages)[(size_t) k];
            const int w = line.writeIndex;
            // The unsigned comparison rejects a negative write index along with one past the end.
            fits &= (line.length == bufferLength) & ((size_t) bufferLength == line.buffer.size()) & ((unsigned) w < (unsigned) bufferLength);
            // The slot written one delay ago: write 100 and delay 300 in a buffer of 960 give
            // -200, hence 760.
            const int a = w - delays[c][k];
            stages[c][k] = { line.buffer.data(), bufferLength, w, a < 0 ? a + bufferLength : a };
        }
    }

    if (! fits)
    {
        // Nothing in the diffuser has been changed up to here, so it can take the whole block
        // itself.
        diffuser.process (left, right, amount, count);
        return;
    }

    alignas (32) float e[128];
    auto& modulation = diffuser.modulation;

    for (int start = 0; start < count;)
    {
        const int n = std::min (most, count - start);

        // the amount per sample, as the stage-by-stage form works it out
        if (modulation.value == 0.0f && modulation.target == 0.0f)
        {
            modulation.value = 0.0f;
            // Clamped to 0..1; a NaN amount fails the first comparison and becomes 0, leaving the
            // input alone.
            const float c = amount >= 0.0f ? (amount <= 1.0f ? amount : 1.0f) : 0.0f;
            runChannel (stages[0], left + start, nullptr, c, n);
            runChannel (stages[1], right + start, nullptr, c, n);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                // One tick per sample serves both channels; ticking for each would run the
                // modulation at double speed and part left from right.
                const float s = modulation.tick();
                const float sum = s != 0.0f ? s + amount : amount;
                e[i] = sum >= 0.0f ? (sum <= 1.0f ? sum : 1.0f) : 0.0f;
            }

            runChannel (stages[0], left + start, e, 0.0f, n);
            runChannel (stages[1], right + start, e, 0.0f, n);
        }

        start += n;
    }

    // Only the write positions go back, since the samples are already in the diffuser's buffers
    // and the read positions are derived anew on each call.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < numStages; ++k)
            (c == 0 ? diffuser.leftStages : diffuser.rightStages)[(size_t) k].writeIndex = stages[c][k].write;
}
