#include "dsp/fft.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace emu::dsp {

std::size_t NextPowerOfTwo(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

FftPlan::FftPlan(std::size_t size) : size_(size) {
  if (size == 0 || (size & (size - 1)) != 0) {
    throw std::invalid_argument("FftPlan: the size must be a power of two");
  }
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

void FftPlan::Forward(std::complex<double>* data) const { Transform(data, false); }

void FftPlan::Inverse(std::complex<double>* data) const {
  Transform(data, true);
  const double scale = 1.0 / static_cast<double>(size_);
  for (std::size_t i = 0; i < size_; ++i) data[i] *= scale;
}

// Decimation in time: reorder by bit reversal, then log2(N) passes of
// butterflies whose span doubles each pass. The twiddle of a butterfly at
// position k in a span of `half` is e^{-j 2 pi k / (2 half)}, which is entry
// k * (N / (2 half)) of the table.
void FftPlan::Transform(std::complex<double>* data, bool inverse) const {
  for (std::size_t i = 0; i < size_; ++i) {
    const std::size_t j = bitReversed_[i];
    if (i < j) std::swap(data[i], data[j]);
  }
  for (std::size_t half = 1; half < size_; half <<= 1) {
    const std::size_t stride = size_ / (2 * half);
    for (std::size_t start = 0; start < size_; start += 2 * half) {
      for (std::size_t k = 0; k < half; ++k) {
        std::complex<double> w = twiddles_[k * stride];
        if (inverse) w = std::conj(w);
        const std::complex<double> odd = w * data[start + k + half];
        data[start + k + half] = data[start + k] - odd;
        data[start + k] += odd;
      }
    }
  }
}

}  // namespace emu::dsp
