// Resident memory of this process, bytes; 0 where it cannot be read.
#ifndef ZR_TOOLS_SOAK_PROCESS_MEMORY_H
#define ZR_TOOLS_SOAK_PROCESS_MEMORY_H

#include <cstdint>

std::uint64_t ResidentBytes();

// The C heap's own figures, bytes, where the C library reports them (glibc):
// what the heap has taken from the system, and what of it is allocated now.
// Heap growing while in-use stays flat means fragmentation, not held objects.
struct HeapFigures {
  bool known = false;
  std::uint64_t heapBytes = 0;
  std::uint64_t inUseBytes = 0;
};
HeapFigures CurrentHeap();

#endif
