// Tracking arithmetic of the analyser against its definitions.
#include "wlan/ofdm/ofdm_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

namespace rx = emu::dsp::ofdm;

// The clock drift fit's angles are within 1e-9 rad of the exact ones in
// every octant, on the axes and the diagonals, for small and large
// magnitudes, and 0 for z = 0; blocks of each length take every place
// (pairs and a leftover).
TEST(OfdmTrack, AnglesWithin1e9RadianOfArg) {
  std::vector<rx::Complex> points = {{0.0, 0.0}, {1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0},
                                     {1.0, 1.0}, {-1.0, -1.0}, {1e-12, 3e-13}, {-7e5, 2e5}};
  for (int step = 0; step < 64; ++step) {
    const double angle = -std::numbers::pi + (step + 0.37) * std::numbers::pi / 32.0;
    points.push_back(std::polar(0.3 + step * 0.05, angle));
  }
  for (std::size_t length : {1U, 2U, 3U, 7U}) {
    for (std::size_t first = 0; first + length <= points.size(); ++first) {
      std::vector<double> angles(length);
      rx::Angles(points.data() + first, length, angles.data());
      for (std::size_t i = 0; i < length; ++i) {
        const rx::Complex z = points[first + i];
        const double exact = z == 0.0 ? 0.0 : std::arg(z);
        // pi and -pi are the same direction.
        const double error = std::remainder(angles[i] - exact, 2.0 * std::numbers::pi);
        ASSERT_LT(std::abs(error), 1e-9) << z << " in a block of " << length;
      }
    }
  }
}

}  // namespace
