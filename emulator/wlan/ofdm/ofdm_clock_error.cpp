#include "wlan/ofdm/ofdm_clock_error.h"

#include <array>
#include <cmath>
#include <numbers>

#include "wlan/ofdm/ofdm_track.h"

namespace emu::dsp::ofdm {
namespace {

std::size_t Bin(int k) { return static_cast<std::size_t>(phy::FftBin(k)); }

// Weighted sums of one subcarrier over the symbols: of 1, u, u^2, theta
// and u theta (see the header).
struct SubcarrierSums {
  double w = 0.0, u = 0.0, uu = 0.0, theta = 0.0, utheta = 0.0;
};

}  // namespace

double ClockDriftAgainstReference(std::span<const Complex> rows, std::span<const Complex> reference,
                                  const ChannelEstimate& channel, int numSymbols) {
  std::array<double, kNumOccupied> channelPower{};
  for (std::size_t i = 0; i < kNumOccupied; ++i) channelPower[i] = std::norm(channel.h[Bin(kOccupied[i])]);
  std::array<SubcarrierSums, kNumOccupied> sums{};
  std::array<std::size_t, kNumOccupied> which{};
  std::array<Complex, kNumOccupied> turned{};
  std::array<double, kNumOccupied> phases{};
  for (int n = 0; n < numSymbols; ++n) {
    const std::size_t base = static_cast<std::size_t>(n) * phy::kFftSize;
    // Each used subcarrier turned by its sent point, then about the
    // symbol's common phase (their weighted sum).
    std::size_t used = 0;
    Complex common = 0.0;
    for (std::size_t i = 0; i < kNumOccupied; ++i) {
      const std::size_t at = base + Bin(kOccupied[i]);
      if (reference[at] == 0.0) continue;
      turned[used] = Multiply(rows[at], std::conj(reference[at]));
      common += channelPower[i] * turned[used];
      which[used++] = i;
    }
    const double size = std::abs(common);
    const Complex derotate = size > 0.0 ? std::conj(common) / size : Complex(1.0);
    for (std::size_t v = 0; v < used; ++v) turned[v] = Multiply(turned[v], derotate);
    Angles(turned.data(), used, phases.data());
    const double perIndex = 2.0 * std::numbers::pi * SymbolDelay(n) / phy::kFftSize;
    for (std::size_t v = 0; v < used; ++v) {
      const std::size_t i = which[v];
      const double w = channelPower[i] * std::norm(reference[base + Bin(kOccupied[i])]);
      const double u = perIndex * kOccupied[i];
      SubcarrierSums& s = sums[i];
      s.w += w;
      s.u += w * u;
      s.uu += w * u * u;
      s.theta += w * phases[v];
      s.utheta += w * u * phases[v];
    }
  }
  double numerator = 0.0, denominator = 0.0;
  for (std::size_t i = 0; i < kNumOccupied; ++i) {
    const SubcarrierSums& s = sums[i];
    // The long training: a point at u = 0, phase 0, of two unit symbols.
    const double total = 2.0 * channelPower[i] + s.w;
    if (!(total > 0.0)) continue;
    numerator += s.utheta - s.u * s.theta / total;
    denominator += s.uu - s.u * s.u / total;
  }
  return denominator > 0.0 ? numerator / denominator : 0.0;
}

}  // namespace emu::dsp::ofdm
