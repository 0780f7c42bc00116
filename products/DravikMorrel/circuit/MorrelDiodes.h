#pragma once

#include "SK_DiodeModel.h"

// The diodes of the Morrel circuit. The series model is the equivalent single
// diode of two standard diodes in series; it is solved on set-up paths only.
namespace morrel
{
struct DiodeRow
{
    double Is, n, Vt, R;
};

// n and Vt are single-precision values widened to double.
constexpr DiodeRow standardDiode { 1.04e-8, 1.9950000047683716, 0.026000000536441803, 100.0 };
constexpr DiodeRow clipperDiode  { 5.4e-9, 1.9509999752044678, 0.024399999529123306, 9300.0 };

inline SK_DiodeModel toModel (const DiodeRow& d) noexcept
{
    return SK_DiodeModel (d.Is, d.n, d.Vt, d.R);
}

inline SK_DiodeModel seriesDiode() noexcept
{
    const SK_DiodeModel standard = toModel (standardDiode);
    return SK_DiodeModel::combine (standard, standard);
}
}
