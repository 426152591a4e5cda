#include "wlan/ofdm/ofdm_channel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "dsp/fft.h"

namespace emu::dsp::ofdm {
namespace {

// Taps of the impulse response within 20 dB of the strongest one count as
// the channel's spread; the side lobes of the Hann-weighted estimate and
// weaker echoes stay below.
constexpr double kSignificantTap = 0.01;

}  // namespace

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

int PlaceFftWindow(const ChannelEstimate& estimate) {
  constexpr int kBins = phy::kFftSize;
  static const FftPlan plan(kBins);
  // The occupied bins Hann-weighted first: the estimate ends abruptly at the
  // band's edges, and unweighted its impulse response would spread each tap
  // into side lobes (1/n decay) that read as echoes.
  std::array<Complex, kBins> impulse{};
  for (int k : kOccupied) {
    const auto bin = static_cast<std::size_t>(phy::FftBin(k));
    impulse[bin] = estimate.h[bin] * (0.5 + 0.5 * std::cos(std::numbers::pi * k / 27.0));
  }
  plan.Inverse(impulse.data());
  // Tap m of the inverse transform is the delay m - backoff (circularly)
  // from the symbol timing; delays from -20 to 43 samples cover each tap once.
  constexpr int kEarliest = -20;
  const auto tapPower = [&](int delay) {
    return std::norm(impulse[static_cast<std::size_t>(((delay + estimate.backoff) % kBins + kBins) % kBins)]);
  };
  double strongest = 0.0;
  for (int delay = kEarliest; delay < kEarliest + kBins; ++delay) strongest = std::max(strongest, tapPower(delay));
  int first = 0, last = 0;
  bool any = false;
  for (int delay = kEarliest; delay < kEarliest + kBins; ++delay) {
    if (tapPower(delay) >= kSignificantTap * strongest) {
      if (!any) first = delay;
      last = delay;
      any = true;
    }
  }
  // Delays in [-b, 16 - b] reach the window from its own symbol alone.
  if (!any || (first >= -kTimingBackoff && last <= phy::kGuardLength - kTimingBackoff)) return kTimingBackoff;
  const double centred = phy::kGuardLength / 2.0 - (first + last) / 2.0;
  return std::clamp(static_cast<int>(std::lround(centred)), 0, phy::kGuardLength);
}

std::array<Complex, phy::kFftSize> ReportedChannel(const ChannelEstimate& estimate) {
  std::array<Complex, phy::kFftSize> reported{};
  for (int k : kOccupied) {
    const auto bin = static_cast<std::size_t>(phy::FftBin(k));
    // A window `backoff` samples early multiplies bin k by
    // exp(-j 2 pi k backoff / 64); undo it.
    const double phase = 2.0 * std::numbers::pi * k * estimate.backoff / phy::kFftSize;
    reported[bin] = estimate.h[bin] * std::polar(1.0 / phy::kFftSize, phase);
  }
  reported[0] = estimate.dcBin / static_cast<double>(phy::kFftSize);
  return reported;
}

}  // namespace emu::dsp::ofdm
