// Memory for the virtual tester's sample buffers: capture records, loaded
// waveforms and the buffers of a capture file's samples. They are large
// (hundreds of kB for a few packets, hundreds of MB for the longest HT40
// capture) and live for one capture or one load, while both libraries keep
// many small objects for the whole run. Served by the C heap, a freed large
// buffer leaves a hole between long-lived small objects that the heap cannot
// hand back to the system; glibc also raises its own mapping threshold after
// the first large free, so every later buffer of that size lands in the heap.
// Over thousands of measurements a long-running test program's resident
// memory then creeps up. Buffers of kPageBlockBytes or more are therefore
// taken from the system as whole pages (mmap, VirtualAlloc on Windows) and
// given back when released, through a small cache of recently released
// blocks that the next buffer of the same size reuses.
#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace emu {

// Same as glibc's initial mapping threshold: smaller buffers stay on the heap,
// where page rounding and a system call per buffer would cost more than they save.
inline constexpr std::size_t kPageBlockBytes = 128 * 1024;

// Pages for `bytes` (at least kPageBlockBytes); throws std::bad_alloc.
void* AllocatePages(std::size_t bytes);
// Gives back what AllocatePages returned for the same `bytes`.
void ReleasePages(void* block, std::size_t bytes) noexcept;

// Sample arrays of a zrapiCapture. Large ones are page blocks, registered so
// that ReleaseSampleArray tells them from the malloc arrays a caller may hand
// to a capture, which it releases with free. AllocateSampleArray returns null
// when there is no memory, as malloc does; `count` 0 gives null.
double* AllocateSampleArray(std::size_t count) noexcept;
void ReleaseSampleArray(double* samples) noexcept;
// Keeps the first keepCount (> 0) samples of an array a capture owns and
// gives the rest back: the tail pages of a page block, or realloc for a
// malloc array. Returns the array, moved only by realloc; when the memory
// cannot be given back the array stays as it was.
double* ShrinkSampleArray(double* samples, std::size_t keepCount) noexcept;

// Bytes now handed out in page blocks (sample arrays and PageAllocator
// storage), rounded up to whole pages.
std::size_t PageBytesHeld() noexcept;
// Bytes of released blocks kept for reuse: at most 16 blocks and 16 MiB.
std::size_t CachedPageBytes() noexcept;

// Standard allocator for sample vectors: page blocks from kPageBlockBytes up,
// the heap below.
template <class T>
struct PageAllocator {
  using value_type = T;
  PageAllocator() noexcept = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kPageBlockBytes) return static_cast<T*>(AllocatePages(bytes));
    return static_cast<T*>(::operator new(bytes));
  }
  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes >= kPageBlockBytes) {
      ReleasePages(p, bytes);
    } else {
      ::operator delete(p);
    }
  }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using SampleVector = std::vector<T, PageAllocator<T>>;

}  // namespace emu
