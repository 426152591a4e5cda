// The virtual tester's FFT, both backends, against the direct DFT and each other.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <stdexcept>
#include <vector>

#include "dsp/fft.h"
#include "dsp/fft_portable.h"

namespace {

using Vector = std::vector<std::complex<double>>;

// The same seed always gives the same vector. Real and imaginary parts are drawn uniformly from
// [-1, 1).
Vector RandomVector(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Vector v(n);
  for (auto& x : v) x = {u(rng), u(rng)};
  return v;
}

// The O(n²) reference transform uses the negative exponent, the same sign as the forward
// transform. Reducing k*i modulo n keeps each angle within one turn, so cos and sin stay accurate
// for large indices.
Vector DirectDft(const Vector& x) {
  const std::size_t n = x.size();
  Vector out(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::complex<double> sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double angle = -2.0 * std::numbers::pi * static_cast<double>((k * i) % n) / static_cast<double>(n);
      sum += x[i] * std::complex<double>(std::cos(angle), std::sin(angle));
    }
    out[k] = sum;
  }
  return out;
}

// Returns the largest complex distance over a's length; b must be at least as long as a.
double MaxError(const Vector& a, const Vector& b) {
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

class FftSizes : public ::testing::TestWithParam<std::size_t> {};

// The backend of this build and the portable one on the same input: powers
// of two go through the radix-2 butterflies, every other length through the
// Bluestein convolution (primes and 1153, a 1 ms capture's segment, included).
TEST_P(FftSizes, ForwardMatchesDirectDftAndInverseRestoresInput) {
  const std::size_t n = GetParam();
  const Vector input = RandomVector(n, 1234u + static_cast<unsigned>(n));
  const Vector reference = DirectDft(input);
  // Rounding error grows with length, so the bound is proportional to n. For n = 2048 it comes to
  // about 2.05e-7.
  const double tolerance = 1e-10 * static_cast<double>(n) + 1e-12;

  const emu::dsp::FftPlan plan(n);
  Vector transformed = input;
  plan.Forward(transformed.data());
  EXPECT_LT(MaxError(transformed, reference), tolerance) << emu::dsp::FftBackendName();
  // FftPlan's Inverse must give back the input with no further scaling. PortableFft's inverse, by
  // contrast, leaves a factor of n that is divided out below.
  plan.Inverse(transformed.data());
  EXPECT_LT(MaxError(transformed, input), 1e-12 * static_cast<double>(n) + 1e-14);

  const emu::dsp::PortableFft portable(n);
  Vector viaPortable = input;
  portable.Transform(viaPortable.data(), false);
  EXPECT_LT(MaxError(viaPortable, reference), tolerance) << "portable";
  portable.Transform(viaPortable.data(), true);
  for (auto& x : viaPortable) x /= static_cast<double>(n);
  EXPECT_LT(MaxError(viaPortable, input), 1e-12 * static_cast<double>(n) + 1e-14) << "portable";
}

INSTANTIATE_TEST_SUITE_P(AnyLength, FftSizes,
                         ::testing::Values(1, 2, 3, 4, 5, 8, 12, 64, 97, 100, 512, 1153, 2048));

// Data that is not aligned like FFTW's planning buffer takes the unaligned
// plan; the result must not depend on where the data sits.
TEST(Fft, ResultDoesNotDependOnAlignment) {
  // The input holds n + 1 values so that n of them can be copied one element past the start of a
  // second vector. Its data pointer is then offset by one complex value.
  const std::size_t n = 96;
  const Vector input = RandomVector(n + 1, 7u);
  const emu::dsp::FftPlan plan(n);
  Vector aligned(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n));
  plan.Forward(aligned.data());
  Vector shifted(n + 1);
  std::copy(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n), shifted.begin() + 1);
  plan.Forward(shifted.data() + 1);
  for (std::size_t k = 0; k < n; ++k) EXPECT_LT(std::abs(shifted[k + 1] - aligned[k]), 1e-12) << k;
}

TEST(Fft, ToneLandsInItsBinWithAmplitudeTimesLength) {
  const std::size_t n = 256;
  const std::size_t bin = 37;
  Vector tone(n);
  for (std::size_t i = 0; i < n; ++i) {
    // With the forward transform's negative exponent, a tone of amplitude 0.5 at bin 37 gives a
    // magnitude of 0.5 * 256 = 128 in bin 37 and about zero in every other bin.
    tone[i] = std::polar(0.5, 2.0 * std::numbers::pi * static_cast<double>(bin * i) / static_cast<double>(n));
  }
  emu::dsp::FftPlan(n).Forward(tone.data());
  for (std::size_t k = 0; k < n; ++k) {
    EXPECT_NEAR(std::abs(tone[k]), k == bin ? 0.5 * n : 0.0, 1e-9) << "bin " << k;
  }
}

TEST(Fft, RefusesAnEmptyTransform) {
  // Both backends refuse a length of zero at construction.
  EXPECT_THROW(emu::dsp::FftPlan plan(0), std::invalid_argument);
  EXPECT_THROW(emu::dsp::PortableFft plan(0), std::invalid_argument);
}

TEST(Fft, NextPowerOfTwo) {
  // Zero maps to 1, exact powers map to themselves, and anything else rounds up: 1025 becomes
  // 2048.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {1024, 1024}, {1025, 2048}};
  for (const auto& [n, expected] : cases) EXPECT_EQ(emu::dsp::NextPowerOfTwo(n), expected) << n;
}

}  // namespace
