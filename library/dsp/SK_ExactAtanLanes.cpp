/*
 * Runs the arctangent over a block through a kernel picked by dispatch. Each lane works out one
 * quotient, with numerator, denominator and offsets selected by range, then shares a single
 * polynomial. The work is done on the magnitude and the sign is put back at the end, which holds
 * because arctangent is odd.
 */
#include "SK_ExactAtanLanes.h"
#include "simd/SK_InstructionSet.h"
#include "simd/SK_Lanes.h"

namespace
{
template <typename F>
SK_LANES_INLINE F atanLanes (F x) noexcept
{
    using I = typename F::Mask;
    using sk_simd::select;
    const F sign = (x.bits() & I ((int32_t) 0x80000000u)).template bitsAs<float>();
    const F ax = (x.bits() & I (0x7fffffff)).template bitsAs<float>();

    // The masks overlap, so the selects must test them from the smallest range up: 0.5 passes id0,
    // id1 and id2, and id0 has to win.
    const I small = ax < F (0.4375f);
    const I id0 = ax < F (0.6875f);
    const I id1 = ax < F (1.1875f);
    const I id2 = ax < F (2.4375f);
    const I huge = ax >= F (33554432.0f);

    const F num = select<float> (small, ax, select<float> (id0, F (2.0f) * ax - F (1.0f),
                                 select<float> (id1, ax - F (1.0f), select<float> (id2, ax - F (1.5f), F (-1.0f)))));
    // Small lanes divide by 1, which leaves ax exact and keeps a zero input away from a zero
    // divisor; the last range forms -1 / ax.
    const F den = select<float> (small, F (1.0f), select<float> (id0, F (2.0f) + ax,
                                 select<float> (id1, ax + F (1.0f), select<float> (id2, F (1.0f) + F (1.5f) * ax, ax))));
    const F hi = select<float> (small, F (0.0f), select<float> (id0, F (4.6364760399e-01f),
                                select<float> (id1, F (7.8539812565e-01f), select<float> (id2, F (9.8279368877e-01f), F (1.5707962513e+00f)))));
    const F lo = select<float> (small, F (0.0f), select<float> (id0, F (5.0121582440e-09f),
                                select<float> (id1, F (3.7748947079e-08f), select<float> (id2, F (3.4473217170e-08f), F (7.5497894159e-08f)))));

    const F r = num / den;
    const F z = r * r;
    const F w = z * z;
    const F s1 = z * (F (3.3333334327e-01f) + w * (F (1.4285714924e-01f) + w * (F (9.0908870101e-02f)
                 + w * (F (6.6610731184e-02f) + w * (F (4.9768779427e-02f) + w * F (1.6285819933e-02f))))));
    const F s2 = w * (F (-2.0000000298e-01f) + w * (F (-1.1111110449e-01f) + w * (F (-7.6918758452e-02f)
                 + w * (F (-5.8335702866e-02f) + w * F (-3.6531571299e-02f)))));

    // Below 0.4375 hi = lo = 0: 0 - ((r s - 0) - r) is r - r s, as in the
    // small-argument form.
    F y = hi - ((r * (s1 + s2) - lo) - r);
    // From 2^25 up the scalar routine skips the polynomial and returns the constant sum, so the
    // lane is overwritten to match.
    y = select<float> (huge, F (1.5707962513e+00f + 7.5497894159e-08f), y);

    // NaN comes back as it came in.
    return select<float> (x != x, x + x, y | sign);
}

// An exact kernel: the scalar routine's bits on every path.
template <typename Isa>
struct AtanRun
{
    // Wrapped in a struct template so that dispatch can instantiate it per instruction set.
    static void run (const float* in, float* out, int n) noexcept
    {
        sk_simd::mapLanes<sk_simd::SK_Lanes<float, 8, Isa>> (in, out, n, [] (auto v) SK_LANES_LAMBDA { return atanLanes (v); });
    }
};

const auto atanRun = sk_simd::dispatch<AtanRun, const float*, float*, int>();
}

void SK_ExactAtanLanes::process (const float* in, float* out, int n) noexcept
{
    atanRun (in, out, n);
}
