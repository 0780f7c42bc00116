#pragma once

// Control curve mapping 0..1 onto 0..1 through (0.5, mid): exponential,
// (k^x - 1) / (k - 1) with k = (1 / mid - 1)^2; linear for mid 0.5.
// mid is kept inside (0, 1), where the curve exists.
float expCurveWithMidpoint (float x, float mid) noexcept;
