// Burst power sums of the analyser against their definition.
#include "wlan/ofdm/ofdm_detect.h"

#include <gtest/gtest.h>

#include <random>

namespace {

namespace rx = emu::dsp::ofdm;

// Every sliding sum equals the window's sum added up afresh (to rounding:
// the running sums add and take away), and the largest is returned, for
// windows shorter than, equal to and spanning the four-way unrolling, and
// lengths that leave each remainder.
TEST(OfdmDetect, SlidingSumsAreTheWindowSums) {
  std::mt19937 rng(5);
  std::exponential_distribution<double> power(1.0);
  const struct {
    std::size_t length, window;
  } cases[] = {{1, 1}, {3, 1}, {5, 2}, {9, 3}, {10, 4}, {11, 4}, {64, 16}, {1001, 64}, {1000, 320}, {7, 7}, {6, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " values, window " << c.window);
    std::vector<double> values(c.length);
    for (double& v : values) v = power(rng);
    std::vector<double> sums;
    const double largest = rx::SlidingSums(values, c.window, sums);
    ASSERT_EQ(sums.size(), c.length >= c.window ? c.length - c.window + 1 : 0U);
    double expectedLargest = 0.0;
    for (std::size_t n = 0; n < sums.size(); ++n) {
      double direct = 0.0;
      for (std::size_t i = 0; i < c.window; ++i) direct += values[n + i];
      EXPECT_NEAR(sums[n], direct, 1e-12 * c.window) << n;
      expectedLargest = std::max(expectedLargest, sums[n]);
    }
    EXPECT_EQ(largest, expectedLargest);
    EXPECT_EQ(rx::LargestSlidingSum(values, c.window), largest);
  }
}

}  // namespace
