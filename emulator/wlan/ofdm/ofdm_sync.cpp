#include "wlan/ofdm/ofdm_sync.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "dsp/fft.h"

namespace emu::dsp::ofdm {
namespace {

constexpr int kShortPeriod = 16;
constexpr int kLong = phy::kFftSize;

// One long training symbol in time (equation 17-11 without the guard), from
// L_k by an inverse FFT; its overall scale does not matter for the search.
std::array<Complex, kLong> LongTrainingSymbol() {
  std::array<Complex, kLong> symbol{};
  for (int k = -26; k <= 26; ++k) {
    symbol[static_cast<std::size_t>(phy::FftBin(k))] = phy::kLongTraining[static_cast<std::size_t>(k + 26)];
  }
  const FftPlan plan(kLong);
  plan.Inverse(symbol.data());
  return symbol;
}

}  // namespace

double EstimateShortTrainingOffset(std::span<const Complex> x, std::size_t begin, std::size_t end) {
  Complex sum = 0.0;
  for (std::size_t n = begin; n < end && n + kShortPeriod < x.size(); ++n) {
    sum += x[n + kShortPeriod] * std::conj(x[n]);
  }
  return std::arg(sum) / (2.0 * std::numbers::pi * kShortPeriod);
}

double EstimateLongTrainingOffset(std::span<const Complex> x, std::size_t firstLongSymbol) {
  Complex sum = 0.0;
  for (std::size_t i = 0; i < kLong; ++i) {
    sum += x[firstLongSymbol + kLong + i] * std::conj(x[firstLongSymbol + i]);
  }
  return std::arg(sum) / (2.0 * std::numbers::pi * kLong);
}

void RemoveFrequencyOffset(std::span<Complex> x, double cyclesPerSample, double cyclesAtFirst) {
  // The rotation is stepped by complex multiplication and re-anchored from
  // the exact phase every 256 samples, so rounding cannot accumulate. Four
  // whole blocks go side by side, so their chains of products overlap.
  constexpr std::size_t kBlock = 256, kSide = 4;
  const double w = -2.0 * std::numbers::pi * cyclesPerSample;
  const Complex step = std::polar(1.0, w);
  const auto anchor = [&](std::size_t block) {
    return std::polar(1.0, w * static_cast<double>(block) - 2.0 * std::numbers::pi * cyclesAtFirst);
  };
  std::size_t block = 0;
  for (; block + kSide * kBlock <= x.size(); block += kSide * kBlock) {
    std::array<Complex, kSide> rotor;
    for (std::size_t l = 0; l < kSide; ++l) rotor[l] = anchor(block + l * kBlock);
    Complex* at = x.data() + block;
    for (std::size_t n = 0; n < kBlock; ++n) {
      for (std::size_t l = 0; l < kSide; ++l) {
        at[l * kBlock + n] = Multiply(at[l * kBlock + n], rotor[l]);
        rotor[l] = Multiply(rotor[l], step);
      }
    }
  }
  for (; block < x.size(); block += kBlock) {
    Complex rotor = anchor(block);
    const std::size_t end = std::min(x.size(), block + kBlock);
    for (std::size_t n = block; n < end; ++n) {
      x[n] = Multiply(x[n], rotor);
      rotor = Multiply(rotor, step);
    }
  }
}

LongTrainingMatch FindLongTraining(std::span<const Complex> x, std::size_t searchBegin, std::size_t searchEnd) {
  static const std::array<Complex, kLong> reference = LongTrainingSymbol();
  double referenceEnergy = 0.0;
  for (const Complex& r : reference) referenceEnergy += std::norm(r);
  LongTrainingMatch best;
  if (x.size() < 2 * kLong) return best;
  searchEnd = std::min(searchEnd, x.size() - 2 * kLong + 1);
  if (searchBegin >= searchEnd) return best;

  double bestMetric = -1.0;
  for (std::size_t n = searchBegin; n < searchEnd; ++n) {
    Complex c1 = 0.0, c2 = 0.0;
    double e1 = 0.0, e2 = 0.0;
    for (std::size_t i = 0; i < kLong; ++i) {
      c1 += Multiply(x[n + i], std::conj(reference[i]));
      c2 += Multiply(x[n + kLong + i], std::conj(reference[i]));
      e1 += std::norm(x[n + i]);
      e2 += std::norm(x[n + kLong + i]);
    }
    const double metric = std::abs(c1) + std::abs(c2);
    if (metric > bestMetric) {
      bestMetric = metric;
      best.position = n;
      // Cauchy-Schwarz: at most 1, 1 for a clean long training symbol.
      best.first = e1 > 0.0 ? std::abs(c1) / std::sqrt(e1 * referenceEnergy) : 0.0;
      best.second = e2 > 0.0 ? std::abs(c2) / std::sqrt(e2 * referenceEnergy) : 0.0;
    }
  }
  best.onEdge = best.position == searchBegin || best.position + 1 == searchEnd;
  return best;
}

}  // namespace emu::dsp::ofdm
