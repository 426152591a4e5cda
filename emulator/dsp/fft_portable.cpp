#include "dsp/fft_portable.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "dsp/fft.h"

namespace emu::dsp {
namespace {

bool IsPowerOfTwo(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

// Products written out: std::complex's operator* checks for NaN and calls a
// library routine, which keeps the butterflies from vectorising.
inline std::complex<double> Multiply(std::complex<double> a, std::complex<double> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

inline std::complex<double> MultiplyConj(std::complex<double> a, std::complex<double> b) {
  return {a.real() * b.real() + a.imag() * b.imag(), a.imag() * b.real() - a.real() * b.imag()};
}

// e^{-j pi n^2 / N}, with n^2 reduced modulo 2N first so the angle stays
// small and exact for long transforms.
std::complex<double> Chirp(std::size_t n, std::size_t size) {
  const std::size_t period = 2 * size;
  const std::size_t square = static_cast<std::size_t>(
      (static_cast<unsigned long long>(n) * n) % static_cast<unsigned long long>(period));
  const double angle = -std::numbers::pi * static_cast<double>(square) / static_cast<double>(size);
  return {std::cos(angle), std::sin(angle)};
}

// Length of the radix-2 transform behind a transform of `size`.
std::size_t InnerSize(std::size_t size) {
  if (size == 0) throw std::invalid_argument("FftPlan: the size must be at least 1");
  return IsPowerOfTwo(size) ? size : NextPowerOfTwo(2 * size - 1);
}

}  // namespace

Radix2Fft::Radix2Fft(std::size_t size) : size_(size) {
  twiddles_.resize(size / 2);
  for (std::size_t k = 0; k < size / 2; ++k) {
    const double angle = -2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
    twiddles_[k] = {std::cos(angle), std::sin(angle)};
  }
  unsigned bits = 0;
  while ((std::size_t{1} << bits) < size) ++bits;
  bitReversed_.resize(size);
  for (std::size_t i = 0; i < size; ++i) {
    std::size_t r = 0;
    for (unsigned b = 0; b < bits; ++b) {
      if (i & (std::size_t{1} << b)) r |= std::size_t{1} << (bits - 1 - b);
    }
    bitReversed_[i] = r;
  }
}

// Decimation in time: reorder by bit reversal, then log2(N) passes of
// butterflies whose span doubles each pass. The twiddle of a butterfly at
// position k in a span of `half` is e^{-j 2 pi k / (2 half)}, which is entry
// k * (N / (2 half)) of the table.
void Radix2Fft::Transform(std::complex<double>* data, bool inverse) const {
  for (std::size_t i = 0; i < size_; ++i) {
    const std::size_t j = bitReversed_[i];
    if (i < j) std::swap(data[i], data[j]);
  }
  for (std::size_t half = 1; half < size_; half <<= 1) {
    const std::size_t stride = size_ / (2 * half);
    for (std::size_t start = 0; start < size_; start += 2 * half) {
      for (std::size_t k = 0; k < half; ++k) {
        const std::complex<double> w = twiddles_[k * stride];
        const std::complex<double> x = data[start + k + half];
        const std::complex<double> odd = inverse ? MultiplyConj(x, w) : Multiply(x, w);
        data[start + k + half] = data[start + k] - odd;
        data[start + k] += odd;
      }
    }
  }
}

// Bluestein: with k n = (k^2 + n^2 - (k - n)^2) / 2,
//   X[k] = c[k] sum_n (x[n] c[n]) conj(c[k - n]),   c[m] = e^{-j pi m^2 / N},
// a convolution of x c with conj(c), done circularly at a power of two
// M >= 2N - 1 so that it does not wrap onto itself.
PortableFft::PortableFft(std::size_t size)
    : size_(size), radix2_(InnerSize(size)) {
  if (IsPowerOfTwo(size)) return;
  const std::size_t padded = radix2_.Size();
  chirp_.resize(size);
  for (std::size_t n = 0; n < size; ++n) chirp_[n] = Chirp(n, size);
  kernelSpectrum_.assign(padded, {});
  kernelSpectrum_[0] = std::conj(chirp_[0]);
  for (std::size_t n = 1; n < size; ++n) {
    kernelSpectrum_[n] = std::conj(chirp_[n]);
    kernelSpectrum_[padded - n] = std::conj(chirp_[n]);
  }
  radix2_.Transform(kernelSpectrum_.data(), false);
}

void PortableFft::Transform(std::complex<double>* data, bool inverse) const {
  if (chirp_.empty()) {
    radix2_.Transform(data, inverse);
    return;
  }
  // The inverse transform is the forward one of the conjugate, conjugated.
  const std::size_t padded = radix2_.Size();
  std::vector<std::complex<double>> work(padded);
  for (std::size_t n = 0; n < size_; ++n) {
    const std::complex<double> x = inverse ? std::conj(data[n]) : data[n];
    work[n] = Multiply(x, chirp_[n]);
  }
  radix2_.Transform(work.data(), false);
  for (std::size_t m = 0; m < padded; ++m) work[m] = Multiply(work[m], kernelSpectrum_[m]);
  radix2_.Transform(work.data(), true);
  const double scale = 1.0 / static_cast<double>(padded);
  for (std::size_t k = 0; k < size_; ++k) {
    const std::complex<double> y = Multiply(work[k], chirp_[k]) * scale;
    data[k] = inverse ? std::conj(y) : y;
  }
}

}  // namespace emu::dsp
