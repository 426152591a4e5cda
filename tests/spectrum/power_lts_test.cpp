// Power on the long training symbols: the window chosen by capture length and
// the RMS power over it.
#include "spectrum/power_lts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace zr6050ext {
namespace {

// Every present window starts at sample 944, so only the end is listed per case.
struct WindowCase {
  int numSamples;
  int expectedEnd;  // 0: no window
};
void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.numSamples << " samples"; }

class LtsWindowByLength : public ::testing::TestWithParam<WindowCase> {};

// Lengths map to whole microseconds at 80 samples each (1200 / 15 = 80). Under 15 µs there is no
// window, 15 to 18 µs ends the window at 1200, and 19 µs or more ends it at 1456. For example,
// 1519 / 80 = 18.99 counts as 18 µs, so its window still ends at 1200.
TEST_P(LtsWindowByLength, FollowsTheCaptureLengthInWholeMicroseconds) {
  const std::optional<LtsWindow> w = LtsWindowFor(GetParam().numSamples);
  if (GetParam().expectedEnd == 0) {
    EXPECT_FALSE(w.has_value());
    return;
  }
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->start, 944);
  EXPECT_EQ(w->end, GetParam().expectedEnd);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LtsWindowByLength,
                         ::testing::Values(WindowCase{-80, 0}, WindowCase{0, 0},
                                           WindowCase{1199, 0},     // 14 us
                                           WindowCase{1200, 1200},  // 15 us
                                           WindowCase{1519, 1200},  // 18 us
                                           WindowCase{1520, 1456},  // 19 us
                                           WindowCase{80000, 1456}));

// Power is the mean of I² + Q² over [start, end), in dBm. For I = 0.3 and Q = 0.4 that is 0.25, or
// about -6.02 dBm. Only samples 944 to 1455 hold the test values, so reading any of the
// surrounding 100-valued samples would move the result far from the expected value.
TEST(LtsPower, AveragesIAndQOverTheWindowOnly) {
  const struct {
    double i;
    double q;
    double dbm;
  } cases[] = {
      {1.0, 0.0, 0.0}, {0.1, 0.0, -20.0}, {0.0, 0.1, -20.0}, {0.3, 0.4, 10 * std::log10(0.25)}};
  for (const auto& c : cases) {
    // Samples outside the window are large, so that reading them shows.
    std::vector<double> re(1600, 100.0);
    std::vector<double> im(1600, 100.0);
    for (int n = 944; n < 1456; ++n) {
      re[n] = c.i;
      im[n] = c.q;
    }
    EXPECT_NEAR(LtsPowerDbm(re.data(), im.data(), {944, 1456}), c.dbm, 1e-12);
    // The shorter window 944..1200 gives the same level because the signal inside it is constant.
    EXPECT_NEAR(LtsPowerDbm(re.data(), im.data(), {944, 1200}), c.dbm, 1e-12);
  }
}

// With a null Q array only I² counts: 0.1² = 0.01 mW, or -20 dBm.
TEST(LtsPower, RealOnlySignalHasNoQuadraturePower) {
  std::vector<double> re(1200, 0.1);
  EXPECT_NEAR(LtsPowerDbm(re.data(), nullptr, {944, 1200}), -20.0, 1e-12);
}

// A window of zeros has zero mean power, and its log gives exactly -inf rather than a finite
// floor.
TEST(LtsPower, SilentWindowIsMinusInfinity) {
  std::vector<double> zeros(1456, 0.0);
  EXPECT_EQ(LtsPowerDbm(zeros.data(), zeros.data(), {944, 1456}),
            -std::numeric_limits<double>::infinity());
}

}  // namespace
}  // namespace zr6050ext
