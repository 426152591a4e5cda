#include "wlan/ofdm/ofdm_channel.h"

#include <cmath>
#include <numbers>

namespace emu::dsp::ofdm {

ChannelEstimate EstimateChannel(std::span<const Complex, phy::kFftSize> firstLong,
                                std::span<const Complex, phy::kFftSize> secondLong) {
  ChannelEstimate estimate;
  for (int k : kOccupied) {
    const auto bin = static_cast<std::size_t>(phy::FftBin(k));
    const double l = phy::kLongTraining[static_cast<std::size_t>(k + 26)];
    const Complex h = 0.5 * (firstLong[bin] + secondLong[bin]) / l;
    if (h == 0.0) throw AnalysisFailure(kNoPacket, "the long training holds no signal");
    estimate.h[bin] = h;
    estimate.inverse[bin] = 1.0 / h;
  }
  estimate.dcBin = 0.5 * (firstLong[0] + secondLong[0]);
  return estimate;
}

std::array<Complex, phy::kFftSize> RefineChannel(ChannelEstimate& estimate,
                                                 std::span<const Complex> equalised,
                                                 std::span<const Complex> decided, int numSymbols) {
  std::array<Complex, phy::kFftSize> factor{};
  for (int k : kOccupied) {
    const auto bin = static_cast<std::size_t>(phy::FftBin(k));
    Complex correlation = 2.0;
    double power = 2.0;
    for (int n = 0; n < numSymbols; ++n) {
      const std::size_t i = static_cast<std::size_t>(n) * phy::kFftSize + bin;
      correlation += equalised[i] * std::conj(decided[i]);
      power += std::norm(decided[i]);
    }
    factor[bin] = correlation / power;
    estimate.h[bin] *= factor[bin];
    estimate.inverse[bin] = 1.0 / estimate.h[bin];
  }
  return factor;
}

std::array<Complex, phy::kFftSize> ReportedChannel(const ChannelEstimate& estimate) {
  std::array<Complex, phy::kFftSize> reported{};
  for (int k : kOccupied) {
    const auto bin = static_cast<std::size_t>(phy::FftBin(k));
    // A window kTimingBackoff samples early multiplies bin k by
    // exp(-j 2 pi k backoff / 64); undo it.
    const double phase = 2.0 * std::numbers::pi * k * kTimingBackoff / phy::kFftSize;
    reported[bin] = estimate.h[bin] * std::polar(1.0 / phy::kFftSize, phase);
  }
  reported[0] = estimate.dcBin / static_cast<double>(phy::kFftSize);
  return reported;
}

}  // namespace emu::dsp::ofdm
