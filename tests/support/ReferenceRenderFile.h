#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// Renders kept as raw little-endian float files in tests/data, written once
// by a known good build (SK_WRITE_REFERENCE=1 in the environment) and
// compared against afterwards: a faster build may move the sound by no more
// than the given error, difference energy over reference energy.
namespace skreference
{
inline bool writing()
{
    const char* flag = std::getenv ("SK_WRITE_REFERENCE");
    return flag != nullptr && std::string (flag) == "1";
}

// The stored render of `frames` samples; empty when the file is missing or
// its length differs.
inline std::vector<float> read (const std::string& path, size_t frames)
{
    std::ifstream in (path, std::ios::binary);
    std::vector<float> reference (frames);

    if (! in.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)))
        || in.peek() != std::char_traits<char>::eof())
        return {};

    return reference;
}

// +inf when the lengths differ or the render is not finite. Samples before
// `from` are left out (a span whose sound was meant to change).
inline double errorDb (const std::vector<float>& render, const std::vector<float>& reference, size_t from = 0)
{
    if (reference.size() != render.size())
        return HUGE_VAL;

    double error = 0.0, energy = 0.0;

    for (size_t i = from; i < render.size(); ++i)
    {
        const double d = (double) render[i] - (double) reference[i];
        error += d * d;
        energy += (double) reference[i] * reference[i];
    }

    if (! std::isfinite (error) || ! (energy > 0.0))
        return HUGE_VAL;

    return error > 0.0 ? 10.0 * std::log10 (error / energy) : -HUGE_VAL;
}

// +inf when the file is missing, its length differs or the render is not finite.
inline double errorDb (const std::vector<float>& render, const std::string& path, size_t from = 0)
{
    return errorDb (render, read (path, render.size()), from);
}

inline void check (const std::vector<float>& render, const std::string& path, double limitDb, size_t from = 0)
{
    if (writing())
    {
        std::ofstream out (path, std::ios::binary);
        out.write (reinterpret_cast<const char*> (render.data()), (std::streamsize) (render.size() * sizeof (float)));
        ASSERT_TRUE (out.good()) << path;
        return;
    }

    const double error = errorDb (render, path, from);
    EXPECT_LE (error, limitDb) << path;

    if (std::getenv ("SK_SHOW_REFERENCE_ERROR") != nullptr)
        std::cout << path << ": error " << error << " dB" << std::endl;
}
}
