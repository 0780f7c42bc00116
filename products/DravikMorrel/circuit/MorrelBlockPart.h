#pragma once

// Runs one part of a stage's step over a block, in place. With a second
// stage (the other channel's) both run side by side in one pass: their
// recursions are independent, so the processor overlaps them. The stages and
// buffers never alias, which lets their states live in registers.
template <typename Stage, typename Part>
inline void morrelRunPart (Stage* __restrict a, float* __restrict xa,
                           Stage* __restrict b, float* __restrict xb, int n, Part&& part) noexcept
{
    if (b == nullptr)
    {
        for (int i = 0; i < n; ++i)
            xa[i] = part (*a, xa[i]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            xa[i] = part (*a, xa[i]);
            xb[i] = part (*b, xb[i]);
        }
    }
}

// The same with a side buffer per channel that the part reads or writes
// (part (stage, x, side[i])).
template <typename Stage, typename Part>
inline void morrelRunPart (Stage* __restrict a, float* __restrict xa, float* __restrict sideA,
                           Stage* __restrict b, float* __restrict xb, float* __restrict sideB, int n, Part&& part) noexcept
{
    if (b == nullptr)
    {
        for (int i = 0; i < n; ++i)
            xa[i] = part (*a, xa[i], sideA[i]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            xa[i] = part (*a, xa[i], sideA[i]);
            xb[i] = part (*b, xb[i], sideB[i]);
        }
    }
}
