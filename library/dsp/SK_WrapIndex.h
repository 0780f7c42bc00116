#pragma once

// Indices are normally at most one length outside [0, size): wrap those with a
// compare, anything further with a division.
inline int skWrapIndex (int i, int size) noexcept
{
    if (i < 0)          i += size;
    else if (i >= size) i -= size;

    if (i < 0 || i >= size)
    {
        i %= size;
        if (i < 0) i += size;
    }

    return i;
}
