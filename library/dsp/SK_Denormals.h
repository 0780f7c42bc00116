#pragma once

#include <cfloat>
#include <cmath>

// Keeps a value in a register across the add/subtract pair below, so that the
// guard survives optimisation (and -ffast-math, which would fold it away).
template <typename T>
inline void skKeepValue (T& v) noexcept
{
   #if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __asm__ ("" : "+x" (v));
   #elif defined(__GNUC__) && defined(__aarch64__)
    __asm__ ("" : "+w" (v));
   #else
    volatile T t = v;
    v = t;
   #endif
}

// Recursive states pass through this guard so that decaying tails flush to zero
// instead of becoming denormal.
inline float skFlushDenormal (float v) noexcept
{
    constexpr float guard = 0.1f;
    float t = v + guard;
    skKeepValue (t);
    return t - guard;
}

// Double-precision form: the guard is the single-precision 0.1 widened.
inline double skFlushDenormal (double v) noexcept
{
    constexpr double guard = 0.10000000149011612;
    double t = v + guard;
    skKeepValue (t);
    return t - guard;
}

// Exact guard for states whose small values matter (levels, mean squares,
// gains): anything below 1e-30 becomes 0, and so does NaN or Inf, so that a
// stage recovers as soon as its input is finite again.
inline float skFlushTinyOrInvalid (float v) noexcept
{
    const float a = std::abs (v);
    return (a >= 1.0e-30f && a <= FLT_MAX) ? v : 0.0f;
}

inline double skFlushTinyOrInvalid (double v) noexcept
{
    const double a = std::abs (v);
    return (a >= 1.0e-300 && a <= DBL_MAX) ? v : 0.0;
}

// NaN or Inf becomes 0; everything else is left as it is.
inline float skFiniteOrZero (float v) noexcept
{
    return std::abs (v) <= FLT_MAX ? v : 0.0f;
}

inline double skFiniteOrZero (double v) noexcept
{
    return std::abs (v) <= DBL_MAX ? v : 0.0;
}

// NaN or Inf becomes 0 and a finite value is held within ±limit: for an input
// that no stage may take as it comes, however large a finite value a host sends.
inline float skFiniteAndLimited (float v, float limit) noexcept
{
    const float f = skFiniteOrZero (v);
    return f > limit ? limit : (f < -limit ? -limit : f);
}
