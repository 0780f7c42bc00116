/*
 * Replaces the program's global operator new and delete, so that requests made through new are
 * tallied per thread while a scope is armed. Direct malloc calls go uncounted.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    thread_local bool armed = false;
    thread_local std::size_t allocations = 0;

    void* allocate (std::size_t size)
    {
        if (armed)
            ++allocations;

        // malloc (0) may return null, which would pass for a failure here, so a zero size asks for
        // one byte.
        if (void* p = std::malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)                                 { return allocate (size); }
void* operator new[] (std::size_t size)                               { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept                               { std::free (p); }
void operator delete[] (void* p) noexcept                             { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                  { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                { std::free (p); }

// The running total is never reset; a scope subtracts its starting value, so 5 rising to 8 reads
// as 3. Keep one scope at a time per thread, as ending any disarms counting.
AllocationCounter::AllocationCounter() : startCount (allocations)   { armed = true; }
AllocationCounter::~AllocationCounter()                             { armed = false; }
std::size_t AllocationCounter::count() const noexcept               { return allocations - startCount; }
