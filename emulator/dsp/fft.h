// Complex FFT of the virtual tester, behind one narrow interface. On Linux
// the transforms are FFTW's; the MinGW build, which has no FFTW, uses the
// portable transform of fft_portable.h. Both compute the same DFT.
#ifndef ZREMU_DSP_FFT_H
#define ZREMU_DSP_FFT_H

#include <complex>
#include <cstddef>
#include <memory>

namespace emu::dsp {

// A transform of one size (any size of 1 or more). Plans are made once per
// size and process and shared by every FftPlan of that size, so constructing
// one in a loop is cheap. Forward is X[k] = sum x[n] e^{-j 2 pi k n / N},
// unscaled; Inverse is the conjugate transform scaled by 1/N, so
// Inverse(Forward(x)) == x. Both work in place on `Size()` elements, and
// Forward/Inverse may run from several threads at once.
class FftPlan {
 public:
  // Throws std::invalid_argument for size 0.
  explicit FftPlan(std::size_t size);

  std::size_t Size() const { return size_; }
  void Forward(std::complex<double>* data) const;
  void Inverse(std::complex<double>* data) const;

  struct Backend;

 private:
  std::size_t size_;
  std::shared_ptr<const Backend> backend_;
};

// Name of the transform library in use ("FFTW 3" or "portable").
const char* FftBackendName();

// The smallest power of two that is at least n (1 for n <= 1).
std::size_t NextPowerOfTwo(std::size_t n);

}  // namespace emu::dsp

#endif
