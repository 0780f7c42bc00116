/*
 * Supplies the component values of the tone stacks as a table built at compile time. Each row
 * passes its single-precision literals through a helper that widens them into the double fields of
 * the struct. SK_ToneStack::setComponents narrows them again, which gives back exactly the same
 * floats. The array size is written out by hand: a surplus row fails to compile, while a missing
 * one would leave a last entry with a null name and zero components.
 */
#pragma once

#include <array>

// One row of the tone-stack component table: R1 treble pot, R2 bass pot,
// R3 middle pot, R4 slope resistor (ohms); C1 treble, C2 bass, C3 middle
// capacitor (farads). Values are the single-precision numbers widened.
struct SK_ToneStackComponents
{
    // Points at a string literal, so it needs no freeing. It is not a unique key: two rows share
    // one name and differ only in C1 and C3, so a row is identified by its index.
    const char* name;
    // Declaration order matters, because row() fills the fields by position. Swapping two of these
    // would still compile and would silently exchange their values.
    double R1, R2, R3, R4;
    double C1, C2, C3;
};

namespace sk_tonestack_detail
{
    // The result keeps the rounding of the float: 4.7e-9f widened is not the double nearest to
    // 4.7e-9. Writing a table value without the f suffix changes nothing, as the parameter of
    // row() rounds it first.
    constexpr double f (float v) { return (double) v; }
    // Takes plain ohms and farads, so 220e3f is 220 kilohms and 470e-12f is 470 picofarads.
    constexpr SK_ToneStackComponents row (const char* name, float r1, float r2, float r3, float r4,
                                          float c1, float c2, float c3)
    {
        return { name, f (r1), f (r2), f (r3), f (r4), f (c1), f (c2), f (c3) };
    }
}

// Rows are named after the amplifiers and pedals whose tone stacks they describe.
inline constexpr std::array<SK_ToneStackComponents, 23> toneStackComponentTable {{
    //                      name                          R1       R2       R3      R4        C1        C2        C3
    sk_tonestack_detail::row ("Generic Marshall",             220e3f, 1e6f,   25e3f,  33e3f,  470e-12f, 22e-9f,  22e-9f),
    sk_tonestack_detail::row ("Marshall JCM-800/900",         220e3f, 1e6f,   22e3f,  33e3f,  470e-12f, 22e-9f,  22e-9f),
    sk_tonestack_detail::row ("Marshall Z9300 Clean",         22e3f,  100e3f, 4.7e3f, 3.3e3f, 4.7e-9f,  220e-9f, 220e-9f),
    sk_tonestack_detail::row ("Marshall Z9300 Lead",          220e3f, 1e6f,   22e3f,  33e3f,  470e-12f, 22e-9f,  22e-9f),
    sk_tonestack_detail::row ("Marshall Lead 12",             22e3f,  22e3f,  4.7e3f, 10e3f,  2e-9f,    220e-9f, 22e-9f),
    sk_tonestack_detail::row ("Marshall JTM-45",              250e3f, 1e6f,   25e3f,  56e3f,  250e-12f, 20e-9f,  20e-9f),
    sk_tonestack_detail::row ("Randall RH150 Clean",          50e3f,  50e3f,  5e3f,   22e3f,  470e-12f, 470e-9f, 220e-9f),
    sk_tonestack_detail::row ("Randall RH150 Lead",           50e3f,  50e3f,  1e3f,   22e3f,  1.5e-9f,  220e-9f, 220e-9f),
    sk_tonestack_detail::row ("Randall RG100",                50e3f,  50e3f,  2e3f,   4.7e3f, 2e-9f,    220e-9f, 200e-9f),
    sk_tonestack_detail::row ("Marshall Shredmaster",         25e3f,  100e3f, 1e3f,   6.8e3f, 22e-9f,   220e-9f, 22e-9f),
    sk_tonestack_detail::row ("Fender 59 Bassman 5F6-A",      250e3f, 1e6f,   25e3f,  56e3f,  250e-12f, 20e-9f,  20e-9f),
    sk_tonestack_detail::row ("Fender Princeton Blackface",   250e3f, 250e3f, 4.8e3f, 100e3f, 250e-12f, 100e-9f, 47e-9f),
    sk_tonestack_detail::row ("Fender Twin Reverb",           250e3f, 250e3f, 10e3f,  100e3f, 120e-12f, 100e-9f, 47e-9f),
    sk_tonestack_detail::row ("Mesa Dual Rectifier",          250e3f, 1e6f,   25e3f,  47e3f,  600e-12f, 20e-9f,  20e-9f),
    sk_tonestack_detail::row ("Mesa MK2C+",                   250e3f, 250e3f, 10e3f,  100e3f, 1e-9f,    100e-9f, 47e-9f),
    sk_tonestack_detail::row ("Mesa MK5 Clean",               250e3f, 250e3f, 10e3f,  100e3f, 250e-12f, 100e-9f, 47e-9f),
    sk_tonestack_detail::row ("Soldano SLO-100",              250e3f, 1e6f,   25e3f,  47e3f,  470e-12f, 20e-9f,  20e-9f),
    sk_tonestack_detail::row ("Sovtek MIG-100H",              500e3f, 1e6f,   10e3f,  47e3f,  470e-12f, 22e-9f,  22e-9f),
    sk_tonestack_detail::row ("Roland JC-120",                250e3f, 250e3f, 10e3f,  100e3f, 120e-12f, 82e-9f,  47e-9f),
    sk_tonestack_detail::row ("Roland JC-120",                250e3f, 250e3f, 10e3f,  100e3f, 150e-12f, 82e-9f,  56e-9f),
    sk_tonestack_detail::row ("Kraken Pedal Orig",            250e3f, 1e6f,   25e3f,  43e3f,  120e-12f, 100e-9f, 10e-9f),
    sk_tonestack_detail::row ("Kraken Pedal SK",              250e3f, 1e6f,   25e3f,  220e3f, 120e-12f, 100e-9f, 10e-9f),
    sk_tonestack_detail::row ("5150 Lead",                    250e3f, 1e6f,   50e3f,  47e3f,  470e-12f, 22e-9f,  22e-9f),
}};
