#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// Renders kept as raw little-endian float32 files, one per channel, written
// from a known good build (SK_OMBRELLE_WRITE_REFERENCE=1) and compared
// against afterwards: a faster build stays within -100 dB of them (error
// energy over reference energy).
namespace ombrellereference
{
inline std::string pathOf (const std::string& name)
{
    return std::string (SK_OMBRELLE_REFERENCE_DIR) + "/" + name + ".f32";
}

inline bool writing()
{
    const char* flag = std::getenv ("SK_OMBRELLE_WRITE_REFERENCE");
    return flag != nullptr && std::string (flag) == "1";
}

// +inf when the file is missing, the lengths differ or the render is not finite.
inline double errorDb (const std::vector<float>& render, const std::string& name)
{
    std::ifstream in (pathOf (name), std::ios::binary);
    std::vector<float> reference (render.size());

    if (! in.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)))
        || in.peek() != std::char_traits<char>::eof())
        return HUGE_VAL;

    double error = 0.0, energy = 0.0;

    for (size_t i = 0; i < render.size(); ++i)
    {
        const double d = (double) render[i] - (double) reference[i];
        error += d * d;
        energy += (double) reference[i] * reference[i];
    }

    if (! std::isfinite (error) || ! (energy > 0.0))
        return HUGE_VAL;

    return error > 0.0 ? 10.0 * std::log10 (error / energy) : -HUGE_VAL;
}

inline void check (const std::vector<float>& render, const std::string& name, double limitDb = -100.0)
{
    if (writing())
    {
        std::ofstream out (pathOf (name), std::ios::binary);
        out.write (reinterpret_cast<const char*> (render.data()), (std::streamsize) (render.size() * sizeof (float)));
        ASSERT_TRUE (out.good()) << name;
        return;
    }

    const double error = errorDb (render, name);
    EXPECT_LE (error, limitDb) << name;

    if (std::getenv ("SK_OMBRELLE_SHOW_ERROR") != nullptr)
        std::cout << name << ": error " << error << " dB" << std::endl;
}
}
