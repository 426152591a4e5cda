#include "wlan/ofdm/ofdm_clock_error.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "wlan/ofdm/ofdm_track.h"

namespace emu::dsp::ofdm {
double ClockDriftAgainstReference(std::span<const Complex> rows, std::span<const Complex> reference,
                                  const ChannelEstimate& channel, int numSymbols, std::vector<Complex>* common,
                                  std::vector<double>* weight) {
  if (common != nullptr) common->assign(static_cast<std::size_t>(std::max(numSymbols, 0)), Complex());
  if (weight != nullptr) weight->assign(static_cast<std::size_t>(std::max(numSymbols, 0)), 0.0);
  std::array<double, kNumOccupied> channelPower{};
  ForEachOccupied([&](std::size_t i, std::size_t bin) { channelPower[i] = std::norm(channel.h[bin]); });
  // Per subcarrier over the symbols, without its channel power and its
  // index (constant along the packet, applied at the end): the sums of
  // |X|^2, |X|^2 D, |X|^2 D^2, q and q D, q = |X|^2 sin(theta) (see below).
  std::array<double, kNumOccupied> power{}, powerDelay{}, powerDelay2{}, turn{}, turnDelay{};
  std::array<double, kNumOccupied> turnedRe{}, turnedIm{}, pointPower{};
  for (int n = 0; n < numSymbols; ++n) {
    const Complex* y = rows.data() + static_cast<std::size_t>(n) * phy::kFftSize;
    const Complex* x = reference.data() + static_cast<std::size_t>(n) * phy::kFftSize;
    // Each subcarrier turned by its sent point (zero where there is none),
    // then about the symbol's common phase (their weighted sum).
    double commonRe = 0.0, commonIm = 0.0, weighted = 0.0;
    ForEachOccupied([&](std::size_t i, std::size_t bin) {
      const Complex t = Multiply(y[bin], std::conj(x[bin]));
      turnedRe[i] = t.real();
      turnedIm[i] = t.imag();
      pointPower[i] = std::norm(x[bin]);
      commonRe += channelPower[i] * t.real();
      commonIm += channelPower[i] * t.imag();
      weighted += channelPower[i] * pointPower[i];
    });
    if (common != nullptr) (*common)[static_cast<std::size_t>(n)] = Complex(commonRe, commonIm);
    if (weight != nullptr) (*weight)[static_cast<std::size_t>(n)] = weighted;
    const double size = std::hypot(commonRe, commonIm);
    const double cosine = size > 0.0 ? commonRe / size : 1.0;
    const double sine = size > 0.0 ? -commonIm / size : 0.0;
    const double delay = SymbolDelay(n);
    for (std::size_t i = 0; i < kNumOccupied; ++i) {
      // Y X* about the common phase is |X|^2 e^{j theta} plus noise: its
      // imaginary part q stands for |X|^2 theta, the weighted phase the fit
      // takes, to first order in theta (a residual drift of a few ppm and
      // the noise: the fit's variance is the same, its bias below 1 % of
      // the residual down to 10 dB).
      const double q = turnedRe[i] * sine + turnedIm[i] * cosine;
      power[i] += pointPower[i];
      powerDelay[i] += pointPower[i] * delay;
      powerDelay2[i] += pointPower[i] * delay * delay;
      turn[i] += q;
      turnDelay[i] += q * delay;
    }
  }
  // Per subcarrier, u = 2 pi k D / 64 and the weights |H_k|^2 |X|^2; the
  // long training adds a point at u = 0, phase 0, of weight 2 |H_k|^2.
  const double perIndex = 2.0 * std::numbers::pi / phy::kFftSize;
  double numerator = 0.0, denominator = 0.0;
  for (std::size_t i = 0; i < kNumOccupied; ++i) {
    const double w = channelPower[i];
    const double k = perIndex * kOccupied[i];
    const double total = w * (2.0 + power[i]);
    if (!(total > 0.0)) continue;
    const double su = w * k * powerDelay[i], suu = w * k * k * powerDelay2[i];
    const double stheta = w * turn[i], sutheta = w * k * turnDelay[i];
    numerator += sutheta - su * stheta / total;
    denominator += suu - su * su / total;
  }
  return denominator > 0.0 ? numerator / denominator : 0.0;
}

}  // namespace emu::dsp::ofdm
