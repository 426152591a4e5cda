#include "wlan/ofdm/ofdm_sync.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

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

  // The correlation and energy of one 64-sample window at every position
  // from searchBegin on; position n's two windows are entries n and n + 64.
  // The correlations come from one transform pair: the search stretch and
  // the known symbol, both zero-padded to a power of two at least as long
  // as the stretch, multiplied bin by bin and taken back. No window reaches
  // past the stretch, so the circular correlation is the linear one, at a
  // third of the direct sum's operations over the wide search window.
  const std::size_t count = searchEnd - searchBegin + kLong;
  const std::size_t span = count + kLong - 1;
  const FftPlan plan(NextPowerOfTwo(span));
  const std::size_t size = plan.Size();
  thread_local std::vector<Complex> spectrum;
  thread_local std::vector<Complex> referenceSpectrum;
  thread_local std::size_t referenceSize = 0;
  if (referenceSize != size) {
    referenceSpectrum.assign(size, Complex(0.0));
    std::copy(reference.begin(), reference.end(), referenceSpectrum.begin());
    plan.Forward(referenceSpectrum.data());
    for (Complex& r : referenceSpectrum) r = std::conj(r);
    referenceSize = size;
  }
  spectrum.assign(size, Complex(0.0));
  std::copy(x.begin() + static_cast<std::ptrdiff_t>(searchBegin),
            x.begin() + static_cast<std::ptrdiff_t>(searchBegin + span), spectrum.begin());
  plan.Forward(spectrum.data());
  for (std::size_t k = 0; k < size; ++k) spectrum[k] = Multiply(spectrum[k], referenceSpectrum[k]);
  plan.Inverse(spectrum.data());
  const std::span<const Complex> correlation(spectrum.data(), count);
  thread_local std::vector<double> energy;
  energy.resize(count);
  double running = 0.0;
  for (std::size_t i = 0; i < kLong; ++i) running += std::norm(x[searchBegin + i]);
  for (std::size_t m = 0; m < count; ++m) {
    if (m > 0) running += std::norm(x[searchBegin + m + kLong - 1]) - std::norm(x[searchBegin + m - 1]);
    energy[m] = running;
  }
  const auto match = [&](std::size_t m) {
    return energy[m] > 0.0 ? std::abs(correlation[m]) / std::sqrt(energy[m] * referenceEnergy) : 0.0;
  };
  double bestMetric = -1.0;
  for (std::size_t m = 0; m + kLong < count; ++m) {
    const double metric = std::abs(correlation[m]) + std::abs(correlation[m + kLong]);
    if (metric > bestMetric) {
      bestMetric = metric;
      best.position = searchBegin + m;
      // Cauchy-Schwarz: at most 1, 1 for a clean long training symbol.
      best.first = match(m);
      best.second = match(m + kLong);
    }
  }
  best.onEdge = best.position == searchBegin || best.position + 1 == searchEnd;
  return best;
}

}  // namespace emu::dsp::ofdm
