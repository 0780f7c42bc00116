#pragma once

#include "ReferenceRenderFile.h"

#include <string>
#include <vector>

// Ombrelle's kept renders by name, one file per channel; a faster build
// stays within -100 dB of them.
namespace ombrellereference
{
inline std::string pathOf (const std::string& name)
{
    return std::string (SK_OMBRELLE_REFERENCE_DIR) + "/" + name + ".f32";
}

inline void check (const std::vector<float>& render, const std::string& name, double limitDb = -100.0)
{
    skreference::check (render, pathOf (name), limitDb);
}
}
