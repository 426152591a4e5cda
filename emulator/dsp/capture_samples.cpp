#include "dsp/capture_samples.h"

#include <algorithm>

namespace emu::dsp {

CaptureSamples CaptureSamples::First(std::size_t count) const {
  CaptureSamples first = *this;
  first.count_ = std::min(count, count_);
  return first;
}

void CaptureSamples::Power(std::size_t from, std::size_t count, double* out) const {
  if (complex_ != nullptr) {
    const Complex* x = complex_ + from;
    for (std::size_t i = 0; i < count; ++i) out[i] = x[i].real() * x[i].real() + x[i].imag() * x[i].imag();
    return;
  }
  const double* re = real_ + from;
  if (imag_ == nullptr) {
    for (std::size_t i = 0; i < count; ++i) out[i] = re[i] * re[i];
    return;
  }
  const double* im = imag_ + from;
  for (std::size_t i = 0; i < count; ++i) out[i] = re[i] * re[i] + im[i] * im[i];
}

std::span<const CaptureSamples::Complex> CaptureSamples::Region(std::size_t from, std::size_t to,
                                                                std::vector<Complex>& buffer) const {
  if (complex_ != nullptr) return {complex_ + from, to - from};
  buffer.resize(to - from);
  for (std::size_t i = 0; i < buffer.size(); ++i) {
    buffer[i] = {real_[from + i], imag_ != nullptr ? imag_[from + i] : 0.0};
  }
  return buffer;
}

}  // namespace emu::dsp
