#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// Renders kept as raw little-endian float files, written once from a known
// good build (SK_MORREL_WRITE_REFERENCE=1) and compared against afterwards:
// a faster build of the circuit must stay within -100 dB of them (the sample
// path still gives their bits; the two-channel vector path moves roundings).
namespace morrelreference
{
inline std::string pathOf (const std::string& name)
{
    return std::string (SK_MORREL_REFERENCE_DIR) + "/" + name + ".f32";
}

inline bool writing()
{
    const char* flag = std::getenv ("SK_MORREL_WRITE_REFERENCE");
    return flag != nullptr && std::string (flag) == "1";
}

// Error energy over reference energy in dB; +inf when the file is missing or
// the lengths differ.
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

    if (! std::isfinite (error))
        return HUGE_VAL;

    return error > 0.0 ? 10.0 * std::log10 (error / energy) : -HUGE_VAL;
}

// A render against a kept file at a given path, within limitDb (or written
// when SK_MORREL_WRITE_REFERENCE=1).
inline void checkFile (const std::vector<float>& render, const std::string& path, double limitDb)
{
    if (writing())
    {
        std::ofstream out (path, std::ios::binary);
        out.write (reinterpret_cast<const char*> (render.data()), (std::streamsize) (render.size() * sizeof (float)));
        ASSERT_TRUE (out.good()) << path;
        return;
    }

    std::ifstream in (path, std::ios::binary);
    std::vector<float> reference (render.size());

    if (! in.read (reinterpret_cast<char*> (reference.data()), (std::streamsize) (reference.size() * sizeof (float)))
        || in.peek() != std::char_traits<char>::eof())
    {
        ADD_FAILURE() << "missing or wrong length: " << path;
        return;
    }

    double error = 0.0, energy = 0.0;

    for (size_t i = 0; i < render.size(); ++i)
    {
        const double d = (double) render[i] - (double) reference[i];
        error += d * d;
        energy += (double) reference[i] * reference[i];
    }

    const double db = std::isfinite (error) ? (error > 0.0 ? 10.0 * std::log10 (error / energy) : -HUGE_VAL) : HUGE_VAL;
    EXPECT_GT (energy, 0.0) << path;
    EXPECT_LE (db, limitDb) << path;

    if (std::getenv ("SK_MORREL_SHOW_ERROR") != nullptr)
        std::cout << path << ": error " << db << " dB" << std::endl;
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

    if (std::getenv ("SK_MORREL_SHOW_ERROR") != nullptr)
        std::cout << name << ": error " << error << " dB" << std::endl;
}
}
