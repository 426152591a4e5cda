// Resident memory of this process, bytes; 0 where it cannot be read.
#ifndef ZR_TOOLS_SOAK_PROCESS_MEMORY_H
#define ZR_TOOLS_SOAK_PROCESS_MEMORY_H

#include <cstdint>

std::uint64_t ResidentBytes();

#endif
