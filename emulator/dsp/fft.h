// Iterative radix-2 complex FFT. The virtual tester carries its own transform
// so that it builds anywhere with nothing but the standard library.
#ifndef ZREMU_DSP_FFT_H
#define ZREMU_DSP_FFT_H

#include <complex>
#include <cstddef>
#include <vector>

namespace emu::dsp {

// A transform of one power-of-two size with its twiddle factors and
// bit-reversal table computed once; Forward and Inverse may then run any
// number of times. Forward is X[k] = sum x[n] e^{-j 2 pi k n / N}; Inverse is
// the conjugate transform scaled by 1/N, so Inverse(Forward(x)) == x.
class FftPlan {
 public:
  // Throws std::invalid_argument unless size is a power of two (1 included).
  explicit FftPlan(std::size_t size);

  std::size_t Size() const { return size_; }
  void Forward(std::complex<double>* data) const;
  void Inverse(std::complex<double>* data) const;

 private:
  void Transform(std::complex<double>* data, bool inverse) const;

  std::size_t size_;
  std::vector<std::complex<double>> twiddles_;  // e^{-j 2 pi k / N}, k < N/2
  std::vector<std::size_t> bitReversed_;
};

// The smallest power of two that is at least n (1 for n <= 1).
std::size_t NextPowerOfTwo(std::size_t n);

}  // namespace emu::dsp

#endif
