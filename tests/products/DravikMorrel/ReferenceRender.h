#pragma once

#include "ReferenceRenderFile.h"

#include <string>
#include <vector>

// Dravik Morrel's kept renders by name. A faster build of the circuit stays
// within -100 dB of them; the sample path still gives their bits (-120 dB).
namespace morrelreference
{
inline std::string pathOf (const std::string& name)
{
    return std::string (SK_MORREL_REFERENCE_DIR) + "/" + name + ".f32";
}

inline bool writing()                       { return skreference::writing(); }

inline double errorDb (const std::vector<float>& render, const std::string& name)
{
    return skreference::errorDb (render, pathOf (name));
}

// Samples before `from` are left out (a span whose sound was meant to change).
inline void check (const std::vector<float>& render, const std::string& name, double limitDb = -100.0, size_t from = 0)
{
    skreference::check (render, pathOf (name), limitDb, from);
}

// A kept file given by its path.
inline void checkFile (const std::vector<float>& render, const std::string& path, double limitDb, size_t from = 0)
{
    skreference::check (render, path, limitDb, from);
}
}
