#pragma once

// History of one stage of a stretched all-pass cascade: the four previous
// inputs and the four previous outputs, each four oldest first (so a block
// form loads them as one time-ordered vector).
struct SK_StretchedAllpassState
{
    float x4 = 0.0f, x3 = 0.0f, x2 = 0.0f, x1 = 0.0f;
    float y4 = 0.0f, y3 = 0.0f, y2 = 0.0f, y1 = 0.0f;
};
