#include "SK_ExactAtanLanes.h"
#include "SK_FloatLanes8.h"
#include "SK_SimdClones.h"

namespace
{
using namespace sk_lanes8;

SK_LANE_INLINE v8sf atanLanes (v8sf x) noexcept
{
    const v8si sign = bitsOf (x) & splatInt ((int32_t) 0x80000000u);
    const v8sf ax = floatsOf (bitsOf (x) & splatInt (0x7fffffff));

    const v8si small = ax < splat (0.4375f);
    const v8si id0 = ax < splat (0.6875f);
    const v8si id1 = ax < splat (1.1875f);
    const v8si id2 = ax < splat (2.4375f);
    const v8si huge = ax >= splat (33554432.0f);

    const v8sf num = select (small, ax, select (id0, splat (2.0f) * ax - splat (1.0f),
                               select (id1, ax - splat (1.0f), select (id2, ax - splat (1.5f), splat (-1.0f)))));
    const v8sf den = select (small, splat (1.0f), select (id0, splat (2.0f) + ax,
                               select (id1, ax + splat (1.0f), select (id2, splat (1.0f) + splat (1.5f) * ax, ax))));
    const v8sf hi = select (small, splat (0.0f), select (id0, splat (4.6364760399e-01f),
                              select (id1, splat (7.8539812565e-01f), select (id2, splat (9.8279368877e-01f), splat (1.5707962513e+00f)))));
    const v8sf lo = select (small, splat (0.0f), select (id0, splat (5.0121582440e-09f),
                              select (id1, splat (3.7748947079e-08f), select (id2, splat (3.4473217170e-08f), splat (7.5497894159e-08f)))));

    const v8sf r = num / den;
    const v8sf z = r * r;
    const v8sf w = z * z;
    const v8sf s1 = z * (splat (3.3333334327e-01f) + w * (splat (1.4285714924e-01f) + w * (splat (9.0908870101e-02f)
                    + w * (splat (6.6610731184e-02f) + w * (splat (4.9768779427e-02f) + w * splat (1.6285819933e-02f))))));
    const v8sf s2 = w * (splat (-2.0000000298e-01f) + w * (splat (-1.1111110449e-01f) + w * (splat (-7.6918758452e-02f)
                    + w * (splat (-5.8335702866e-02f) + w * splat (-3.6531571299e-02f)))));

    // Below 0.4375 hi = lo = 0: 0 - ((r s - 0) - r) is r - r s, as in the
    // small-argument form.
    v8sf y = hi - ((r * (s1 + s2) - lo) - r);
    y = select (huge, splat (1.5707962513e+00f + 7.5497894159e-08f), y);

    // NaN comes back as it came in.
    const v8si nan = ax != ax;
    return select (nan, x + x, floatsOf (bitsOf (y) | sign));
}

}

SK_SIMD_CLONES_EXACT void SK_ExactAtanLanes::process (const float* in, float* out, int n) noexcept
{
    runLanes (in, out, n, [] (v8sf v) __attribute__ ((always_inline)) { return atanLanes (v); });
}
