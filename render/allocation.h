#ifndef ORVINDEL_RENDER_ALLOCATION_H
#define ORVINDEL_RENDER_ALLOCATION_H

#include <new>

// Runs one allocation (a vector's resize or assign) and tells whether it got its
// memory. Where the compiler has exceptions, running out of memory is caught and
// gives false, so that the caller says "not enough memory" itself. The page's
// WebAssembly is built without exceptions: there, as for any allocation in it,
// running out of memory ends the module, and its worker says so for the file.
template <class Allocation> bool gotMemory(Allocation allocate)
{
#if defined(__cpp_exceptions)
    try {
        allocate();
    } catch (const std::bad_alloc &) {
        return false;
    }
#else
    allocate();
#endif
    return true;
}

#endif
