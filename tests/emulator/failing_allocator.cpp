// Replaces the program's global operator new and delete (malloc and free
// underneath) so that one allocation can be made to fail on request.
#include "emulator/failing_allocator.h"

#include <cstdlib>
#include <new>

namespace {
bool g_failNext = false;
}  // namespace

void FailNextAllocation() { g_failNext = true; }
bool AllocationFailureTaken() { return !g_failNext; }

void* operator new(std::size_t size) {
  if (g_failNext) {
    g_failNext = false;
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size != 0 ? size : 1)) return memory;
  throw std::bad_alloc();
}
// The array forms too: libstdc++'s would call the scalar form above, but
// AddressSanitizer's runtime serves new[] itself and would bypass it.
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
