#include "wlan/ofdm/ofdm_phase_noise.h"

#include <array>
#include <cmath>
#include <vector>

#include "wlan/ofdm/ofdm_track.h"

namespace emu::dsp::ofdm {
namespace {

std::size_t Bin(int k) { return static_cast<std::size_t>(phy::FftBin(k)); }

// Sums of one subcarrier over the symbols: of |e|^2, X* e and |X|^2 for its
// error e about the symbol's common phase, and of its weight a_kn and a_kn^2
// in the common phase (see the header).
struct SubcarrierSums {
  double errorPower = 0.0;
  Complex pointError = 0.0;
  double pointPower = 0.0;
  double share = 0.0, shareSquared = 0.0;
  int symbols = 0;
};

}  // namespace

double RmsPhaseNoise(std::span<const Complex> rows, std::span<const Complex> reference,
                     const ChannelEstimate& channel, int numSymbols) {
  if (numSymbols < 3) return 0.0;
  const auto count = static_cast<std::size_t>(numSymbols);
  std::array<double, kNumOccupied> weight{};
  for (std::size_t i = 0; i < kNumOccupied; ++i) weight[i] = std::norm(channel.h[Bin(kOccupied[i])]);

  // Common phase of every symbol, and its weight sum_k |H_k|^2 |X_kn|^2.
  std::vector<double> phase(count), total(count);
  for (std::size_t n = 0; n < count; ++n) {
    Complex sum = 0.0;
    double power = 0.0;
    for (std::size_t i = 0; i < kNumOccupied; ++i) {
      const std::size_t at = n * phy::kFftSize + Bin(kOccupied[i]);
      sum += weight[i] * Multiply(rows[at], std::conj(reference[at]));
      power += weight[i] * std::norm(reference[at]);
    }
    phase[n] = std::arg(sum);
    total[n] = power;
  }
  const double jitter = PhaseJitter(Unwrap(phase));

  // The noise power per subcarrier: each subcarrier's error about the
  // symbol's common phase, less its part along the sent points (the
  // channel estimate's error), over what is left free.
  std::array<SubcarrierSums, kNumOccupied> sums{};
  for (std::size_t n = 0; n < count; ++n) {
    if (!(total[n] > 0.0)) continue;
    const Complex turn = std::polar(1.0, -phase[n]);
    for (std::size_t i = 0; i < kNumOccupied; ++i) {
      const std::size_t at = n * phy::kFftSize + Bin(kOccupied[i]);
      const Complex x = reference[at];
      if (x == 0.0) continue;
      const Complex e = Multiply(rows[at], turn) - x;
      SubcarrierSums& s = sums[i];
      s.errorPower += std::norm(e);
      s.pointError += Multiply(std::conj(x), e);
      s.pointPower += std::norm(x);
      const double a = weight[i] * std::norm(x) / total[n];
      s.share += a;
      s.shareSquared += a * a;
      ++s.symbols;
    }
  }
  double noise = 0.0;
  int freedom = 0;
  for (std::size_t i = 0; i < kNumOccupied; ++i) {
    const SubcarrierSums& s = sums[i];
    if (s.symbols < 2) continue;
    noise += weight[i] * (s.errorPower - std::norm(s.pointError) / s.pointPower);
    freedom += s.symbols - 1;
  }
  if (freedom == 0) return jitter;
  noise /= freedom;  // sigma^2, in the units of |H_k|^2

  // Expected share of the noise in the jitter's square: the symbols' own
  // (the line takes 2 of the N degrees of freedom) and the channel
  // estimate's, as far as the weights vary.
  double own = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    if (total[n] > 0.0) own += noise / (2.0 * total[n]);
  }
  own *= (static_cast<double>(count) - 2.0) / (static_cast<double>(count) * static_cast<double>(count));
  double estimate = 0.0;
  for (std::size_t i = 0; i < kNumOccupied; ++i) {
    const SubcarrierSums& s = sums[i];
    if (s.symbols < 2 || !(weight[i] > 0.0)) continue;
    const double mean = s.share / s.symbols;
    estimate += noise / (4.0 * weight[i]) * (s.shareSquared / s.symbols - mean * mean);
  }
  return std::sqrt(std::max(0.0, jitter * jitter - own - estimate));
}

}  // namespace emu::dsp::ofdm
