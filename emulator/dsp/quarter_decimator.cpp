#include "dsp/quarter_decimator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace emu::dsp {
namespace {

using Complex = std::complex<double>;

// Kaiser window parameter for 86 dB: 0.1102 (A - 8.7).
constexpr double kBeta = 0.1102 * (86.0 - 8.7);

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 100 && term > sum * 1e-17; ++k) {
    term *= x * x / 4.0 / (static_cast<double>(k) * k);
    sum += term;
  }
  return sum;
}

// Half-band filter with taps at -K..K: 1/2 at the centre, zero at the other
// even offsets, sin(pi k / 2) / (pi k) under a Kaiser window at the odd
// ones, those scaled to add up to 1/2 so that DC passes with gain 1. Pairs:
// taps[i] is the tap at offsets +-(2i + 1).
template <int K>
struct HalfBand {
  static constexpr int kPairs = (K + 1) / 2;
  std::array<double, kPairs> taps{};
  HalfBand() {
    double sum = 0.0;
    for (int i = 0; i < kPairs; ++i) {
      const double k = 2.0 * i + 1.0;
      const double r = k / (K + 1);
      taps[static_cast<std::size_t>(i)] = std::sin(std::numbers::pi * k / 2.0) / (std::numbers::pi * k) *
                                          BesselI0(kBeta * std::sqrt(1.0 - r * r)) / BesselI0(kBeta);
      sum += 2.0 * taps[static_cast<std::size_t>(i)];
    }
    for (double& t : taps) t *= 0.5 / sum;
  }
};

// 80 -> 40 MS/s: passband 8.3 MHz, stopband from 31.7 MHz (transition 0.29
// of the rate): 23 taps, -81.6 dB. 40 -> 20 MS/s: 8.3 / 11.7 MHz
// (transition 0.085): 63 taps, -84.2 dB.
constexpr int kFirstK = 11;
constexpr int kSecondK = 31;

// y[j] = x[2j] / 2 + sum_i taps[i] (x[2j - 2i - 1] + x[2j + 2i + 1]) for
// j = 0 .. outCount - 1; `x` points at input sample 0 and has K readable
// samples before it and enough after it (zeros outside the signal).
template <int K>
void HalveInto(const HalfBand<K>& filter, const Complex* x, std::size_t outCount, Complex* y) {
  for (std::size_t j = 0; j < outCount; ++j) {
    const Complex* centre = x + 2 * j;
    double re = 0.5 * centre->real(), im = 0.5 * centre->imag();
    for (int i = 0; i < HalfBand<K>::kPairs; ++i) {
      const Complex a = centre[-(2 * i + 1)];
      const Complex b = centre[2 * i + 1];
      const double t = filter.taps[static_cast<std::size_t>(i)];
      re += t * (a.real() + b.real());
      im += t * (a.imag() + b.imag());
    }
    y[j] = {re, im};
  }
}

}  // namespace

void DecimateByFour(std::span<const Complex> input, std::vector<Complex>& output) {
  static const HalfBand<kFirstK> first;
  static const HalfBand<kSecondK> second;
  const std::size_t n = input.size();
  const std::size_t half = (n + 1) / 2;
  const std::size_t quarter = (half + 1) / 2;
  // Zero-padded copies: K samples before sample 0, enough after the last.
  thread_local std::vector<Complex> padded, middle;
  padded.assign(kFirstK + 2 * half + kFirstK + 1, Complex());
  std::copy(input.begin(), input.end(), padded.begin() + kFirstK);
  middle.assign(kSecondK + 2 * quarter + kSecondK + 1, Complex());
  HalveInto(first, padded.data() + kFirstK, half, middle.data() + kSecondK);
  output.resize(quarter);
  HalveInto(second, middle.data() + kSecondK, quarter, output.data());
}

}  // namespace emu::dsp
