#pragma once

#include "SK_DelayLine.h"

// SK_SimpleDelay::processAllpassAt for a whole number of samples of delay,
// with the same bits: the fractional read at a whole position is the sample
// there plus 0 times its neighbour, and the stored value goes through the
// same 0.1 guard. Integer indices instead of a float position, nothing out of
// line, and a block form whose runs vectorise. Delays outside 1 .. length
// take the general step.
class SK_WholeAllpass
{
public:
    static inline float step (SK_SimpleDelay& s, float x, int delay, float g) noexcept
    {
        const int length = s.length;

        if (delay < 1 || delay > length)
            return s.processAllpassAt (x, (float) delay, g);

        float* b = s.buffer.data();
        const int w = s.writeIndex;
        int r = w - delay;
        r += r < 0 ? length : 0;
        const int r1 = r + 1 < length ? r + 1 : 0;
        const float d = b[r] + 0.0f * b[r1];

        float t = (x - g * d) + 0.1f;
        skKeepValue (t);
        const float stored = t - 0.1f;
        b[w] = stored;
        s.writeIndex = w + 1 < length ? w + 1 : 0;
        return g * stored + d;
    }

    // The step over n samples in place.
    static void processBlock (SK_SimpleDelay& s, int delay, float g, float* x, int n) noexcept;
};
