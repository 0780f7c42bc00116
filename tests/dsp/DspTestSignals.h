#pragma once

#include <cmath>
#include <complex>

namespace dsptest
{
constexpr double pi = 3.141592653589793;

// Complex steady-state response of a per-sample process at hz, measured by
// correlating one second of output with the input sine after a settling time.
template <typename Step>
std::complex<double> measureResponse (Step&& step, double fs, double hz, double settleSeconds = 0.5, double amplitude = 0.25)
{
    const int settle = (int) (fs * settleSeconds);
    const int measure = (int) fs;   // whole cycles for integer frequencies
    std::complex<double> acc;

    for (int i = 0; i < settle + measure; ++i)
    {
        const double phase = 2.0 * pi * hz * (double) i / fs;
        const double y = (double) step ((float) (amplitude * std::sin (phase)));

        if (i >= settle)
            acc += y * std::complex<double> (std::sin (phase), std::cos (phase));
    }

    return acc * (2.0 / (measure * amplitude));
}

template <typename Step>
double measureGain (Step&& step, double fs, double hz, double settleSeconds = 0.5)
{
    return std::abs (measureResponse (step, fs, hz, settleSeconds));
}

inline double db (double gain) { return 20.0 * std::log10 (gain); }
}
