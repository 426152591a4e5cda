#include "dsp/resampler.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <numeric>
#include <stdexcept>

namespace emu::dsp {
namespace {

// Designed with margin over the stated 80 dB so that the guarantee holds at
// every phase, the Kaiser length formula being an estimate.
constexpr double kDesignAttenuationDb = 86.0;
constexpr std::uint64_t kMaxExactPhases = 4096;
constexpr std::size_t kMaxExactCoefficients = std::size_t{1} << 22;
constexpr std::uint64_t kInterpolatedPhases = 512;
constexpr double kMaxRatio = 1e4;

// Zeroth-order modified Bessel function of the first kind, by its series.
double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  const double quarterSquare = x * x / 4.0;
  for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
    term *= quarterSquare / (static_cast<double>(k) * static_cast<double>(k));
    sum += term;
  }
  return sum;
}

bool WholeHertz(double rate) {
  return rate < 0x1.0p52 && std::fabs(rate - std::round(rate)) < 1e-6;
}

// Continuous impulse response in input-sample time u: a sinc with cutoff
// `cutoff` (cycles per input sample) under a Kaiser window of half-width
// `halfSpan`.
struct Kernel {
  double cutoff;
  double halfSpan;
  double beta;
  double windowNorm;

  double operator()(double u) const {
    const double r = u / halfSpan;
    if (std::fabs(r) >= 1.0) return 0.0;
    const double window = BesselI0(beta * std::sqrt(1.0 - r * r)) / windowNorm;
    const double x = 2.0 * cutoff * u;
    const double sinc = x == 0.0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x);
    return 2.0 * cutoff * sinc * window;
  }
};

// Taps of one phase: output at input time i + fraction uses inputs
// i - halfSpan + 1 ... i + halfSpan, tap j at offset u = fraction + halfSpan - 1 - j.
// Each phase is scaled to unit sum so that DC passes with gain 1 at every phase.
void FillPhase(const Kernel& kernel, int halfSpan, double fraction, double* taps) {
  double sum = 0.0;
  for (int j = 0; j < 2 * halfSpan; ++j) {
    taps[j] = kernel(fraction + halfSpan - 1 - j);
    sum += taps[j];
  }
  for (int j = 0; j < 2 * halfSpan; ++j) taps[j] /= sum;
}

// One output sample from input index `first` (the first tap) with `taps`.
std::complex<double> Dot(std::span<const std::complex<double>> input, long long first, const double* taps,
                         int count) {
  double re = 0.0;
  double im = 0.0;
  const auto size = static_cast<long long>(input.size());
  if (first >= 0 && first + count <= size) {
    const std::complex<double>* x = input.data() + first;
    for (int j = 0; j < count; ++j) {
      re += taps[j] * x[j].real();
      im += taps[j] * x[j].imag();
    }
  } else {
    for (int j = 0; j < count; ++j) {
      const long long k = first + j;
      if (k < 0 || k >= size) continue;
      re += taps[j] * input[static_cast<std::size_t>(k)].real();
      im += taps[j] * input[static_cast<std::size_t>(k)].imag();
    }
  }
  return {re, im};
}

}  // namespace

Resampler::Resampler(double inputRateHz, double outputRateHz)
    : inputRateHz_(inputRateHz), outputRateHz_(outputRateHz) {
  if (!(std::isfinite(inputRateHz) && std::isfinite(outputRateHz) && inputRateHz > 0.0 && outputRateHz > 0.0)) {
    throw std::invalid_argument("Resampler: sample rates must be positive and finite");
  }
  const double ratio = outputRateHz / inputRateHz;
  if (ratio > kMaxRatio || ratio < 1.0 / kMaxRatio) {
    throw std::invalid_argument("Resampler: the rate ratio is beyond 1:10000");
  }
  // Frequencies in cycles per input sample, relative to the lower rate.
  const double low = std::min(1.0, ratio);
  const double transition = (kResamplerStopbandEdge - kResamplerPassbandEdge) * low;
  // Kaiser's estimate of the length for attenuation A and transition width
  // d omega: N = (A - 7.95) / (2.285 d omega), and beta = 0.1102 (A - 8.7).
  const double length = (kDesignAttenuationDb - 7.95) / (2.285 * 2.0 * std::numbers::pi * transition);
  halfSpan_ = static_cast<int>(std::ceil(length / 2.0)) + 1;
  taps_ = 2 * halfSpan_;
  const double beta = 0.1102 * (kDesignAttenuationDb - 8.7);
  const Kernel kernel{0.5 * low, static_cast<double>(halfSpan_), beta, BesselI0(beta)};

  if (WholeHertz(inputRateHz) && WholeHertz(outputRateHz)) {
    const auto in = static_cast<std::uint64_t>(std::llround(inputRateHz));
    const auto out = static_cast<std::uint64_t>(std::llround(outputRateHz));
    const std::uint64_t divisor = std::gcd(in, out);
    step_ = in / divisor;
    phases_ = out / divisor;
    exact_ = phases_ <= kMaxExactPhases &&
             phases_ * static_cast<std::uint64_t>(taps_) <= kMaxExactCoefficients;
  }
  const std::uint64_t tabulated = exact_ ? phases_ : kInterpolatedPhases + 1;
  if (!exact_) phases_ = kInterpolatedPhases;
  bank_.resize(static_cast<std::size_t>(tabulated) * static_cast<std::size_t>(taps_));
  for (std::uint64_t p = 0; p < tabulated; ++p) {
    FillPhase(kernel, halfSpan_, static_cast<double>(p) / static_cast<double>(phases_),
              bank_.data() + p * static_cast<std::size_t>(taps_));
  }
}

std::size_t Resampler::OutputLength(std::size_t inputLength) const {
  if (exact_) {
    const std::uint64_t n = static_cast<std::uint64_t>(inputLength) * phases_;
    return static_cast<std::size_t>((n + step_ - 1) / step_);
  }
  return static_cast<std::size_t>(
      std::ceil(static_cast<double>(inputLength) * outputRateHz_ / inputRateHz_ - 1e-9));
}

std::vector<std::complex<double>> Resampler::Process(std::span<const std::complex<double>> input) const {
  std::vector<std::complex<double>> output(OutputLength(input.size()));
  const auto taps = static_cast<std::size_t>(taps_);
  if (exact_) {
    // Position of output n: whole + remainder / phases_ input samples.
    long long whole = 0;
    std::uint64_t remainder = 0;
    for (auto& y : output) {
      y = Dot(input, whole - halfSpan_ + 1, bank_.data() + remainder * taps, taps_);
      remainder += step_;
      whole += static_cast<long long>(remainder / phases_);
      remainder %= phases_;
    }
    return output;
  }
  const double step = inputRateHz_ / outputRateHz_;
  std::vector<double> blended(taps);
  for (std::size_t n = 0; n < output.size(); ++n) {
    const double position = static_cast<double>(n) * step;
    const double whole = std::floor(position);
    const double scaled = (position - whole) * static_cast<double>(phases_);
    const auto phase = std::min(static_cast<std::size_t>(scaled), static_cast<std::size_t>(phases_) - 1);
    const double weight = scaled - static_cast<double>(phase);
    const double* a = bank_.data() + phase * taps;
    const double* b = a + taps;
    for (std::size_t j = 0; j < taps; ++j) blended[j] = a[j] + weight * (b[j] - a[j]);
    output[n] = Dot(input, static_cast<long long>(whole) - halfSpan_ + 1, blended.data(), taps_);
  }
  return output;
}

std::vector<std::complex<double>> Resample(std::span<const std::complex<double>> input, double inputRateHz,
                                           double outputRateHz) {
  constexpr std::size_t kKept = 4;
  thread_local std::vector<std::unique_ptr<Resampler>> kept;
  auto found = std::find_if(kept.begin(), kept.end(), [&](const auto& r) {
    return r->InputRateHz() == inputRateHz && r->OutputRateHz() == outputRateHz;
  });
  if (found == kept.end()) {
    if (kept.size() == kKept) kept.pop_back();
    kept.insert(kept.begin(), std::make_unique<Resampler>(inputRateHz, outputRateHz));
    found = kept.begin();
  }
  return (*found)->Process(input);
}

}  // namespace emu::dsp
