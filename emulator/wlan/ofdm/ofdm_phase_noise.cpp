#include "wlan/ofdm/ofdm_phase_noise.h"

#include <array>
#include <cmath>
#include <vector>

#include "wlan/ofdm/ofdm_track.h"

namespace emu::dsp::ofdm {

double RmsPhaseNoise(std::span<const Complex> rows, std::span<const Complex> reference,
                     const ChannelEstimate& channel, int numSymbols, std::span<const Complex> common,
                     std::span<const double> weightSum) {
  if (numSymbols < 3) return 0.0;
  const auto count = static_cast<std::size_t>(numSymbols);
  std::array<double, kNumOccupied> weight{};
  ForEachOccupied([&](std::size_t i, std::size_t bin) { weight[i] = std::norm(channel.h[bin]); });

  // Common phase of every symbol (as an angle and a turn), its weight
  // sum_k |H_k|^2 |X_kn|^2, and per subcarrier over the symbols the sums of
  // |e|^2, X* e and |X|^2 for its error e about the common phase, and of
  // |X|^2 / total and its square (its weight a_kn in the common phase, but
  // for |H_k|^2).
  std::vector<double> phase(count), total(count);
  std::array<double, kNumOccupied> errorPower{}, pointErrorRe{}, pointErrorIm{}, pointPower{}, share{},
      shareSquared{};
  for (std::size_t n = 0; n < count; ++n) {
    const Complex* y = rows.data() + n * phy::kFftSize;
    const Complex* x = reference.data() + n * phy::kFftSize;
    double sumRe = 0.0, sumIm = 0.0, power = 0.0;
    if (common.size() == count && weightSum.size() == count) {
      sumRe = common[n].real();
      sumIm = common[n].imag();
      power = weightSum[n];
    } else {
      ForEachOccupied([&](std::size_t i, std::size_t bin) {
        const Complex t = Multiply(y[bin], std::conj(x[bin]));
        sumRe += weight[i] * t.real();
        sumIm += weight[i] * t.imag();
        power += weight[i] * std::norm(x[bin]);
      });
    }
    phase[n] = std::atan2(sumIm, sumRe);
    total[n] = power;
    if (!(power > 0.0)) continue;
    const double size = std::hypot(sumRe, sumIm);
    const Complex turn = size > 0.0 ? Complex(sumRe / size, -sumIm / size) : Complex(1.0);
    const double perTotal = 1.0 / power;
    ForEachOccupied([&](std::size_t i, std::size_t bin) {
      const Complex e = Multiply(y[bin], turn) - x[bin];
      const Complex pe = Multiply(std::conj(x[bin]), e);
      const double p = std::norm(x[bin]);
      errorPower[i] += p > 0.0 ? std::norm(e) : 0.0;
      pointErrorRe[i] += pe.real();
      pointErrorIm[i] += pe.imag();
      pointPower[i] += p;
      share[i] += p * perTotal;
      shareSquared[i] += p * perTotal * p * perTotal;
    });
  }
  const double jitter = PhaseJitter(Unwrap(phase));

  // The noise power per subcarrier: each subcarrier's error about the
  // symbol's common phase, less its part along the sent points (the
  // channel estimate's error), over what is left free (a subcarrier
  // without a reference adds nothing).
  double noise = 0.0;
  int freedom = 0;
  int used = 0;
  for (std::size_t n = 0; n < count; ++n) used += total[n] > 0.0 ? 1 : 0;
  for (std::size_t i = 0; i < kNumOccupied; ++i) {
    if (!(pointPower[i] > 0.0) || used < 2) continue;
    const double along = (pointErrorRe[i] * pointErrorRe[i] + pointErrorIm[i] * pointErrorIm[i]) / pointPower[i];
    noise += weight[i] * (errorPower[i] - along);
    freedom += used - 1;
  }
  if (freedom == 0) return jitter;
  noise /= freedom;  // sigma^2, in the units of |H_k|^2

  // Expected share of the noise in the jitter's square: the symbols' own
  // (the line takes 2 of the N degrees of freedom) and the channel
  // estimate's, as far as the weights a_kn = |H_k|^2 |X_kn|^2 / total vary.
  double own = 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    if (total[n] > 0.0) own += noise / (2.0 * total[n]);
  }
  own *= (static_cast<double>(count) - 2.0) / (static_cast<double>(count) * static_cast<double>(count));
  double estimate = 0.0;
  for (std::size_t i = 0; i < kNumOccupied; ++i) {
    if (!(pointPower[i] > 0.0)) continue;
    const double mean = share[i] / used;
    // a_kn = |H_k|^2 x share: its variance |H_k|^4 var(share), against the
    // estimate's phase variance sigma^2 / (4 |H_k|^2).
    estimate += noise * weight[i] / 4.0 * (shareSquared[i] / used - mean * mean);
  }
  return std::sqrt(std::max(0.0, jitter * jitter - own - estimate));
}

}  // namespace emu::dsp::ofdm
