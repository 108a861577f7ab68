// Every form of new and delete replaced by a test program that makes
// allocations fail on purpose: each new goes to TestSupport::allocateOrNull,
// which the program defines (malloc, or null for an allocation that is to
// fail), and each delete to free. Every plain, array and nothrow form is
// replaced: a form left to the runtime (or to a sanitizer's allocator) would
// hand out memory that a replaced delete then frees with the wrong function,
// and would never fail. Include it in one source file of the program only.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace TestSupport {

// Defined by the program: memory of at least `size` bytes from malloc, or
// null when this allocation is to fail.
void* allocateOrNull(std::size_t size) noexcept;

inline void* allocateOrThrow(std::size_t size)
{
    if (void* p = allocateOrNull(size))
        return p;
    throw std::bad_alloc();
}

} // namespace TestSupport

void* operator new(std::size_t size) { return TestSupport::allocateOrThrow(size); }
void* operator new[](std::size_t size) { return TestSupport::allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return TestSupport::allocateOrNull(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return TestSupport::allocateOrNull(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
