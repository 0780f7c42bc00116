#pragma once

// The erf curve of the amp's op-amp stages, rail * erf (gainOverRail * x),
// for whole slices: a rational erf within 4e-7 of the C library's (beyond
// |x| = 4 it rounds to +-1 in float), with no table, so that eight lanes cost
// what one does. The stages' output filters run afterwards, sample by sample.
namespace Z9300SoftCurves
{
    // Both channels of numSamples samples, left and right side by side
    // (2 numSamples floats); gainOverRail and rail: left, right.
    void pairs (const float* in, float* out, int numSamples, const float* gainOverRail, const float* rail) noexcept;

    // One channel: out[i] = rail * erf (gainOverRail * in[i]).
    void channel (const float* in, float* out, int numSamples, float gainOverRail, float rail) noexcept;
}
