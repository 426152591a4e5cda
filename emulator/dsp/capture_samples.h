// The samples of a capture as an analyser reads them: complex samples, or
// the instrument's separate arrays of real and imaginary parts. Analysers
// take what they need a stretch at a time (the power of a block, the region
// of one packet), so a capture of millions of samples is never copied whole.
#ifndef ZREMU_DSP_CAPTURE_SAMPLES_H
#define ZREMU_DSP_CAPTURE_SAMPLES_H

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

namespace emu::dsp {

class CaptureSamples {
 public:
  using Complex = std::complex<double>;

  explicit CaptureSamples(std::span<const Complex> samples) : complex_(samples.data()), count_(samples.size()) {}
  // `imag` may be null: a real signal.
  CaptureSamples(const double* real, const double* imag, std::size_t count)
      : real_(real), imag_(imag), count_(count) {}

  std::size_t size() const { return count_; }
  // The first `count` samples (all of them when there are fewer).
  CaptureSamples First(std::size_t count) const;

  // out[i] = |x[from + i]|^2 for i < count; from + count <= size().
  void Power(std::size_t from, std::size_t count, double* out) const;

  // Samples [from, to) (to <= size()) as complex samples: a view of complex
  // samples, or the separate parts copied into `buffer`.
  std::span<const Complex> Region(std::size_t from, std::size_t to, std::vector<Complex>& buffer) const;

 private:
  const Complex* complex_ = nullptr;
  const double* real_ = nullptr;
  const double* imag_ = nullptr;
  std::size_t count_ = 0;
};

}  // namespace emu::dsp

#endif
