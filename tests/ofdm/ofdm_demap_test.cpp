// Decisions of the demapper against the constellations of IEEE 802.11
// (Tables 17-8 to 17-11, through the transmitter's MapBits).
#include "wlan/ofdm/ofdm_demap.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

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

// A symbol's soft bits are each subcarrier's SoftBits, in data subcarrier
// order, for every modulation (random points and weights, clipped ones
// included); and on the axis of a 64-QAM point at 5 K_MOD with weight 0.5
// they are the distances of 5 to the decision boundaries 0, +-4 and +-2/6
// (in units of K_MOD): +1 (clipped), -0.5, +0.5.
TEST(OfdmDemap, SymbolSoftBitsAreEachSubcarriersSoftBits) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<double> value(-1.6, 1.6), weight(0.0, 3.0);
  for (int bits : {1, 2, 4, 6}) {
    SCOPED_TRACE(std::to_string(bits) + " bits per subcarrier");
    std::array<rx::Complex, 64> row{};
    std::array<double, 64> weights{};
    for (std::size_t b = 0; b < 64; ++b) {
      row[b] = {value(rng), value(rng)};
      weights[b] = weight(rng);
    }
    std::vector<float> symbol(48 * static_cast<std::size_t>(bits));
    rx::SymbolSoftBits(row.data(), bits, weights.data(), symbol.data());
    for (std::size_t d = 0; d < 48; ++d) {
      const auto bin = static_cast<std::size_t>(phy::FftBin(phy::kDataSubcarriers[d]));
      std::array<float, 6> one{};
      rx::SoftBits(row[bin], bits, weights[bin], one.data());
      for (std::size_t i = 0; i < static_cast<std::size_t>(bits); ++i)
        ASSERT_EQ(symbol[d * static_cast<std::size_t>(bits) + i], one[i]) << "subcarrier " << d << ", bit " << i;
    }
  }
  std::array<rx::Complex, 64> row{};
  std::array<double, 64> weights{};
  row.fill({5.0 / std::sqrt(42.0), -5.0 / std::sqrt(42.0)});
  weights.fill(0.5);
  std::vector<float> symbol(48 * 6);
  rx::SymbolSoftBits(row.data(), 6, weights.data(), symbol.data());
  const float expected[6] = {1.0f, -0.5f, 0.5f, -1.0f, -0.5f, 0.5f};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(symbol[i], expected[i], 1e-6) << i;
}

}  // namespace
