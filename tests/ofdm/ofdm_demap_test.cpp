// Decisions of the demapper against the constellations of IEEE 802.11
// (Tables 17-8 to 17-11, through the transmitter's MapBits).
#include "dsp/ofdm_demap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

namespace phy = emu::phy::ofdm;
namespace rx = emu::dsp::ofdm;

// Every point of every constellation, moved by up to 0.9 of half the
// distance between neighbours in each diagonal direction, is decided as
// itself on every data subcarrier; far outside, the nearest corner.
TEST(OfdmDemap, DecidesTheNearestConstellationPoint) {
  const struct {
    int bits;
    double kmod;
  } cases[] = {{1, 1.0}, {2, 1.0 / std::sqrt(2.0)}, {4, 1.0 / std::sqrt(10.0)}, {6, 1.0 / std::sqrt(42.0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bits) + " bits per subcarrier");
    const double edge = c.bits == 1 ? 1.0 : c.kmod * ((1 << (c.bits / 2)) - 1);
    for (unsigned index = 0; index < (1U << c.bits); ++index) {
      std::array<std::uint8_t, 6> b{};
      for (int i = 0; i < c.bits; ++i) b[static_cast<std::size_t>(i)] = (index >> (c.bits - 1 - i)) & 1U;
      const rx::Complex point = phy::MapBits(std::span(b).first(static_cast<std::size_t>(c.bits)), c.bits);
      for (const rx::Complex direction : {rx::Complex(1, 1), rx::Complex(-1, 1), rx::Complex(1, -1), rx::Complex(-1, -1)}) {
        std::array<rx::Complex, 64> row{}, decided{};
        for (int k : phy::kDataSubcarriers) row[static_cast<std::size_t>(phy::FftBin(k))] = point + 0.9 * c.kmod * direction;
        rx::NearestPoints(row, c.bits, decided);
        for (int k : phy::kDataSubcarriers) {
          const rx::Complex d = decided[static_cast<std::size_t>(phy::FftBin(k))];
          ASSERT_NEAR(d.real(), point.real(), 1e-12) << index << " toward " << direction << ", subcarrier " << k;
          ASSERT_NEAR(d.imag(), point.imag(), 1e-12) << index << " toward " << direction << ", subcarrier " << k;
        }
      }
    }
    std::array<rx::Complex, 64> row{}, decided{};
    for (int k : phy::kDataSubcarriers) row[static_cast<std::size_t>(phy::FftBin(k))] = {-100.0, 100.0};
    rx::NearestPoints(row, c.bits, decided);
    const rx::Complex corner = decided[static_cast<std::size_t>(phy::FftBin(1))];
    EXPECT_NEAR(corner.real(), -edge, 1e-12);
    EXPECT_NEAR(corner.imag(), c.bits == 1 ? 0.0 : edge, 1e-12);
  }
}

}  // namespace
