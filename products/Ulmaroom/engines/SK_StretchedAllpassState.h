#pragma once

// History of one stage of a stretched all-pass cascade: the four previous
// inputs and the four previous outputs.
struct SK_StretchedAllpassState
{
    float x1 = 0.0f, x2 = 0.0f, x3 = 0.0f, x4 = 0.0f;
    float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f, y4 = 0.0f;
};
