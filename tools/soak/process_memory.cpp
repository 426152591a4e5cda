#include "process_memory.h"

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <cstdio>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

std::uint64_t ResidentBytes() {
#if defined(_WIN32)
  PROCESS_MEMORY_COUNTERS counters{};
  if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
  return counters.WorkingSetSize;
#else
  // Second field of /proc/self/statm: resident pages.
  unsigned long long sizePages = 0;
  unsigned long long residentPages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  const int read = std::fscanf(statm, "%llu %llu", &sizePages, &residentPages);
  std::fclose(statm);
  if (read != 2) return 0;
  return residentPages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
#endif
}

HeapFigures CurrentHeap() {
  HeapFigures figures;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
  const struct mallinfo2 info = mallinfo2();
  figures.known = true;
  // arena: the main heap and other arenas; hblkhd: chunks mapped on their own.
  figures.heapBytes = info.arena + info.hblkhd;
  figures.inUseBytes = info.uordblks + info.hblkhd;
#endif
  return figures;
}
