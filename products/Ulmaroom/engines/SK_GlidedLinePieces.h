#pragma once

#include "SK_DelayLine.h"

// A tank that runs in pieces reads both lines before it writes them: every
// read of a piece must lie before the piece's first write. lowest and highest
// bound the glide's delays (in samples) while it moves towards its targets.
struct SK_GlidedLinePieces
{
    static bool readsStayBeforeWrites (const SK_DelayLine& lineL, const SK_DelayLine& lineR,
                                       float lowest, float highest, int maxPiece) noexcept
    {
        for (const auto* line : { &lineL, &lineR })
        {
            const float floor = (float) (maxPiece + 2);
            const float ceiling = (float) (line->size - maxPiece - 2);
            const float d = line->smoothedDelay;

            if (! (lowest >= floor && highest <= ceiling && d >= floor && d <= ceiling))
                return false;
        }

        return true;
    }
};
