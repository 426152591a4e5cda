#include "memory/sample_memory.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace emu {
namespace {

std::atomic<std::size_t> pageBytesHeld{0};

// Released blocks kept for the next buffer of the same size. A measurement
// cycle asks for the same sizes again and again (its capture record, its
// file buffers); mapping them afresh each time costs a system call per
// block and a zeroed page fault per page, which made a cycle three times
// slower. The cache is small and bounded, so what it keeps resident cannot
// grow over a long run; larger blocks go straight back to the system.
constexpr std::size_t kCachedBlocks = 16;
constexpr std::size_t kCachedBytesLimit = 16u << 20;

struct BlockCache {
  std::mutex mutex;
  struct Block {
    void* address;
    std::size_t bytes;
  };
  Block blocks[kCachedBlocks] = {};  // oldest first
  std::size_t count = 0;
  std::size_t bytes = 0;
};

BlockCache& Cache() {
  static auto* cache = new BlockCache();  // never destroyed, as the registry below
  return *cache;
}

std::size_t RoundToPages(std::size_t bytes) {
  constexpr std::size_t kPage = 4096;
  return (bytes + kPage - 1) / kPage * kPage;
}

void* MapPages(std::size_t bytes) {
#if defined(_WIN32)
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
#else
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
#endif
}

void UnmapPages(void* block, std::size_t bytes) {
#if defined(_WIN32)
  (void)bytes;
  VirtualFree(block, 0, MEM_RELEASE);
#else
  munmap(block, bytes);
#endif
}

// Gives back the pages of a block beyond its first `keepBytes` (both whole
// pages). Windows releases only whole reservations, so the tail is
// decommitted there; the release of the block frees the reservation.
bool TrimPages(void* block, std::size_t mappedBytes, std::size_t keepBytes) {
  char* tail = static_cast<char*>(block) + keepBytes;
#if defined(_WIN32)
  return VirtualFree(tail, mappedBytes - keepBytes, MEM_DECOMMIT) != 0;
#else
  return munmap(tail, mappedBytes - keepBytes) == 0;
#endif
}

void* TakeCached(std::size_t bytes) {
  BlockCache& cache = Cache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  for (std::size_t i = cache.count; i-- > 0;) {
    if (cache.blocks[i].bytes != bytes) continue;
    void* block = cache.blocks[i].address;
    for (std::size_t j = i + 1; j < cache.count; ++j) cache.blocks[j - 1] = cache.blocks[j];
    --cache.count;
    cache.bytes -= bytes;
    return block;
  }
  return nullptr;
}

// Keeps a released block, giving the oldest back to the system while the
// cache is over its bounds.
void KeepForReuse(void* block, std::size_t bytes) {
  if (bytes > kCachedBytesLimit) {
    UnmapPages(block, bytes);
    return;
  }
  BlockCache::Block evicted[kCachedBlocks + 1];
  std::size_t evictedCount = 0;
  {
    BlockCache& cache = Cache();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    while (cache.count > 0 && (cache.count == kCachedBlocks || cache.bytes + bytes > kCachedBytesLimit)) {
      evicted[evictedCount++] = cache.blocks[0];
      cache.bytes -= cache.blocks[0].bytes;
      for (std::size_t j = 1; j < cache.count; ++j) cache.blocks[j - 1] = cache.blocks[j];
      --cache.count;
    }
    cache.blocks[cache.count++] = {block, bytes};
    cache.bytes += bytes;
  }
  for (std::size_t i = 0; i < evictedCount; ++i) UnmapPages(evicted[i].address, evicted[i].bytes);
}

// Gives every cached block back to the system, when a new mapping fails.
void EmptyCache() {
  BlockCache::Block released[kCachedBlocks];
  std::size_t releasedCount = 0;
  {
    BlockCache& cache = Cache();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    for (std::size_t i = 0; i < cache.count; ++i) released[releasedCount++] = cache.blocks[i];
    cache.count = 0;
    cache.bytes = 0;
  }
  for (std::size_t i = 0; i < releasedCount; ++i) UnmapPages(released[i].address, released[i].bytes);
}

// Page-block sample arrays by address, with their sizes in bytes.
struct SampleArrayRegistry {
  std::mutex mutex;
  std::unordered_map<const void*, std::size_t> blocks;
};

SampleArrayRegistry& Registry() {
  // Never destroyed: a capture may be released by a static destructor that
  // runs after this one would have.
  static auto* registry = new SampleArrayRegistry();
  return *registry;
}

}  // namespace

void* AllocatePages(std::size_t bytes) {
  const std::size_t mapped = RoundToPages(bytes);
  void* block = TakeCached(mapped);
  if (block == nullptr) block = MapPages(mapped);
  if (block == nullptr) {
    EmptyCache();
    block = MapPages(mapped);
  }
  if (block == nullptr) throw std::bad_alloc();
  pageBytesHeld += mapped;
  return block;
}

void ReleasePages(void* block, std::size_t bytes) noexcept {
  if (block == nullptr) return;
  const std::size_t mapped = RoundToPages(bytes);
  pageBytesHeld -= mapped;
  KeepForReuse(block, mapped);
}

std::size_t CachedPageBytes() noexcept {
  BlockCache& cache = Cache();
  const std::lock_guard<std::mutex> lock(cache.mutex);
  return cache.bytes;
}

double* AllocateSampleArray(std::size_t count) noexcept {
  if (count == 0 || count > static_cast<std::size_t>(-1) / sizeof(double)) return nullptr;
  const std::size_t bytes = count * sizeof(double);
  if (bytes < kPageBlockBytes) return static_cast<double*>(std::malloc(bytes));
  void* block = nullptr;
  try {
    block = AllocatePages(bytes);
    SampleArrayRegistry& registry = Registry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    registry.blocks.emplace(block, bytes);
  } catch (...) {
    ReleasePages(block, bytes);
    return nullptr;
  }
  return static_cast<double*>(block);
}

void ReleaseSampleArray(double* samples) noexcept {
  if (samples == nullptr) return;
  std::size_t bytes = 0;
  {
    SampleArrayRegistry& registry = Registry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.blocks.find(samples);
    if (found != registry.blocks.end()) {
      bytes = found->second;
      registry.blocks.erase(found);
    }
  }
  if (bytes != 0) {
    ReleasePages(samples, bytes);
  } else {
    std::free(samples);
  }
}

double* ShrinkSampleArray(double* samples, std::size_t keepCount) noexcept {
  if (samples == nullptr || keepCount == 0 || keepCount > static_cast<std::size_t>(-1) / sizeof(double)) {
    return samples;
  }
  const std::size_t keepBytes = keepCount * sizeof(double);
  {
    SampleArrayRegistry& registry = Registry();
    const std::lock_guard<std::mutex> lock(registry.mutex);
    const auto found = registry.blocks.find(samples);
    if (found != registry.blocks.end()) {
      const std::size_t mapped = RoundToPages(found->second);
      const std::size_t kept = RoundToPages(keepBytes);
      if (kept < mapped && TrimPages(samples, mapped, kept)) {
        found->second = kept;
        pageBytesHeld -= mapped - kept;
      }
      return samples;
    }
  }
  void* smaller = std::realloc(samples, keepBytes);
  return smaller != nullptr ? static_cast<double*>(smaller) : samples;
}

std::size_t PageBytesHeld() noexcept { return pageBytesHeld.load(); }

}  // namespace emu
