// Sample memory of the virtual tester: large sample arrays and vectors are
// whole pages taken from the system and given back when released, small ones
// stay on the heap, and arrays a caller allocates with malloc and hands to a
// capture are released with free (the sanitize build sees a mismatch).
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "ZRapiExt.h"
#include "memory/sample_memory.h"
#include "support/sequence_fixture.h"
#include "zrapi.h"

namespace {

constexpr std::size_t kBlockSamples = emu::kPageBlockBytes / sizeof(double);

std::size_t WholePages(std::size_t bytes) { return (bytes + 4095) / 4096 * 4096; }

TEST(SampleMemoryTest, CaptureArraysFromTheThresholdUpArePagesAndAllComeBack) {
  const struct {
    const char* label;
    std::size_t count;
    bool pages;
  } cases[] = {
      {"one sample", 1, false},
      {"one below the threshold", kBlockSamples - 1, false},
      {"at the threshold", kBlockSamples, true},
      {"a few packets", 48000, true},
  };
  const std::size_t before = emu::PageBytesHeld();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<double> re(c.count, 0.25);
    std::vector<double> im(c.count, -0.5);
    const std::size_t arrayBytes = c.pages ? WholePages(c.count * sizeof(double)) : 0;
    {
      zrapiCapture capture;
      capture.AssignSamples(re.data(), im.data(), static_cast<int>(c.count));
      EXPECT_EQ(emu::PageBytesHeld() - before, 2 * arrayBytes);
      zrapiCapture copy(capture);
      EXPECT_EQ(emu::PageBytesHeld() - before, 4 * arrayBytes);
      EXPECT_NE(copy.realSamples, capture.realSamples);
      EXPECT_EQ(copy.realSamples[c.count - 1], 0.25);
      EXPECT_EQ(copy.imagSamples[c.count - 1], -0.5);
      // A real-only assignment replaces both arrays.
      copy.AssignSamples(re.data(), nullptr, static_cast<int>(c.count));
      EXPECT_EQ(copy.imagSamples, nullptr);
      EXPECT_EQ(emu::PageBytesHeld() - before, 3 * arrayBytes);
    }
    EXPECT_EQ(emu::PageBytesHeld(), before);
  }
}

TEST(SampleMemoryTest, MallocArraysHandedToACaptureAreFreed) {
  const std::size_t before = emu::PageBytesHeld();
  for (const std::size_t count : {std::size_t{16}, 4 * kBlockSamples}) {
    SCOPED_TRACE(count);
    zrapiCapture capture;
    capture.realSamples = static_cast<double*>(std::malloc(count * sizeof(double)));
    capture.imagSamples = static_cast<double*>(std::malloc(count * sizeof(double)));
    ASSERT_NE(capture.realSamples, nullptr);
    ASSERT_NE(capture.imagSamples, nullptr);
    capture.numSamples = static_cast<int>(count);
    capture.ReleaseSamples();
    EXPECT_EQ(capture.realSamples, nullptr);
    EXPECT_EQ(emu::PageBytesHeld(), before);
  }
}

TEST(SampleMemoryTest, VectorGrowingAcrossTheThresholdKeepsItsSamples) {
  const std::size_t before = emu::PageBytesHeld();
  {
    emu::SampleVector<double> samples;
    for (std::size_t n = 0; n < 3 * kBlockSamples; ++n) samples.push_back(static_cast<double>(n));
    EXPECT_EQ(emu::PageBytesHeld() - before, WholePages(samples.capacity() * sizeof(double)));
    for (std::size_t n = 0; n < samples.size(); ++n) ASSERT_EQ(samples[n], static_cast<double>(n)) << n;
    samples.resize(10);
    samples.shrink_to_fit();
    EXPECT_EQ(emu::PageBytesHeld(), before) << "10 samples live on the heap";
    EXPECT_EQ(samples[9], 9.0);
  }
  EXPECT_EQ(emu::PageBytesHeld(), before);
}

// A capture array shrunk from the end (as the HT40 join consumes its bands)
// keeps its first samples and gives the tail back, page blocks and malloc
// arrays alike.
TEST(SampleMemoryTest, ShrunkArraysKeepTheirHeadAndGiveBackTheTail) {
  const std::size_t before = emu::PageBytesHeld();
  const std::size_t count = 10 * kBlockSamples;
  double* pages = emu::AllocateSampleArray(count);
  auto* heap = static_cast<double*>(std::malloc(count * sizeof(double)));
  ASSERT_NE(pages, nullptr);
  ASSERT_NE(heap, nullptr);
  for (std::size_t n = 0; n < count; ++n) pages[n] = heap[n] = static_cast<double>(n);
  for (const std::size_t keep : {6 * kBlockSamples + 3, kBlockSamples, std::size_t{100}}) {
    SCOPED_TRACE(keep);
    pages = emu::ShrinkSampleArray(pages, keep);
    heap = emu::ShrinkSampleArray(heap, keep);
    EXPECT_EQ(emu::PageBytesHeld() - before, WholePages(keep * sizeof(double)));
    for (std::size_t n = 0; n < keep; ++n) {
      ASSERT_EQ(pages[n], static_cast<double>(n)) << n;
      ASSERT_EQ(heap[n], static_cast<double>(n)) << n;
    }
  }
  zrapiCapture owner;
  owner.realSamples = pages;
  owner.imagSamples = heap;
  owner.numSamples = 100;
  owner.ReleaseSamples();
  EXPECT_EQ(emu::PageBytesHeld(), before);
}

// A released block serves the next buffer of its size without a new
// mapping; the blocks kept for that stay within 16 blocks and 16 MiB
// whatever sizes pass through, and a block beyond that is never kept.
TEST(SampleMemoryTest, ReleasedBlocksAreReusedAndTheirCacheIsBounded) {
  const std::size_t bytes = 3 * emu::kPageBlockBytes;
  void* first = emu::AllocatePages(bytes);
  const std::size_t cachedBefore = emu::CachedPageBytes();
  emu::ReleasePages(first, bytes);
  EXPECT_EQ(emu::CachedPageBytes(), cachedBefore + bytes);
  void* second = emu::AllocatePages(bytes);
  EXPECT_EQ(second, first);
  EXPECT_EQ(emu::CachedPageBytes(), cachedBefore);
  emu::ReleasePages(second, bytes);

  constexpr std::size_t kLimit = 16u << 20;
  for (std::size_t pages = 32; pages < 3000; pages += 97) {
    const std::size_t size = pages * 4096;
    emu::ReleasePages(emu::AllocatePages(size), size);
    ASSERT_LE(emu::CachedPageBytes(), kLimit) << pages;
  }
  EXPECT_GT(emu::CachedPageBytes(), kLimit / 2) << "the cache holds recent blocks";
  const std::size_t cached = emu::CachedPageBytes();
  emu::ReleasePages(emu::AllocatePages(kLimit + 4096), kLimit + 4096);
  EXPECT_EQ(emu::CachedPageBytes(), cached);
}

// The capture records of repeated captures, moved out of the handle as the
// library moves them, give every page back; nothing accumulates.
class SampleMemoryCaptureTest : public SequenceFixture {};

TEST_F(SampleMemoryCaptureTest, RepeatedCaptureRecordsHoldOneRecordAtMost) {
  Transmit();
  const std::size_t before = emu::PageBytesHeld();
  for (int n = 0; n < 5; ++n) {
    ASSERT_EQ(Capture(150, 4), 0) << ZREXT_GetLastErr();
    const std::size_t recordBytes = 2 * WholePages(static_cast<std::size_t>(Record().numSamples) * sizeof(double));
    ASSERT_GE(recordBytes, 2 * emu::kPageBlockBytes);
    EXPECT_EQ(emu::PageBytesHeld() - before, recordBytes);
    zrapiCapture taken;
    taken.realSamples = std::exchange(hndl->capturedData->realSamples, nullptr);
    taken.imagSamples = std::exchange(hndl->capturedData->imagSamples, nullptr);
    taken.numSamples = std::exchange(hndl->capturedData->numSamples, 0);
  }
  EXPECT_EQ(emu::PageBytesHeld(), before);
}

}  // namespace
