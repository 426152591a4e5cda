// The project's own FFT, needing nothing but the standard library: an
// iterative radix-2 transform for powers of two and Bluestein's chirp-z
// algorithm for every other length (a circular convolution done with
// power-of-two transforms). It is the backend of builds without FFTW and the
// reference the FFTW backend is tested against.
#ifndef ZREMU_DSP_FFT_PORTABLE_H
#define ZREMU_DSP_FFT_PORTABLE_H

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

namespace emu::dsp {

class Radix2Fft {
 public:
  // size must be a power of two.
  explicit Radix2Fft(std::size_t size);
  std::size_t Size() const { return size_; }
  // Unscaled transform in place; inverse uses the conjugate twiddles.
  void Transform(std::complex<double>* data, bool inverse) const;

 private:
  std::size_t size_;
  std::vector<std::complex<double>> twiddles_;  // e^{-j 2 pi k / N}, k < N/2
  std::vector<std::size_t> bitReversed_;
};

class PortableFft {
 public:
  // Throws std::invalid_argument for size 0.
  explicit PortableFft(std::size_t size);
  std::size_t Size() const { return size_; }
  // Unscaled forward (e^{-j...}) or inverse (e^{+j...}) transform in place.
  void Transform(std::complex<double>* data, bool inverse) const;

 private:
  std::size_t size_;
  Radix2Fft radix2_;  // of size_ itself, or of the Bluestein convolution
  // Bluestein: chirp c[n] = e^{-j pi n^2 / N}, and the transform of the
  // convolution kernel conj(c) wrapped around the padded length.
  std::vector<std::complex<double>> chirp_;
  std::vector<std::complex<double>> kernelSpectrum_;
};

}  // namespace emu::dsp

#endif
