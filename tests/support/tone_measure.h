// Measuring a tone in complex baseband independently of the code under test:
// its complex amplitude by correlation through a 4-term Blackman-Harris
// window (sidelobes below -92 dB, so components more than a few bins away
// do not leak in).
#ifndef ZR_TESTS_SUPPORT_TONE_MEASURE_H
#define ZR_TESTS_SUPPORT_TONE_MEASURE_H

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

// e^{j 2 pi f n / fs}, n = 0 .. length - 1.
inline std::vector<std::complex<double>> ToneAt(double frequencyHz, double rateHz, std::size_t length) {
  std::vector<std::complex<double>> tone(length);
  for (std::size_t n = 0; n < length; ++n) {
    tone[n] = std::polar(1.0, 2.0 * std::numbers::pi * frequencyHz * static_cast<double>(n) / rateHz);
  }
  return tone;
}

// Complex amplitude of the component at frequencyHz in x[first, first + count),
// its phase referred to sample 0.
inline std::complex<double> ComponentAt(const std::vector<std::complex<double>>& x, double rateHz,
                                        double frequencyHz, std::size_t first, std::size_t count) {
  std::complex<double> sum = 0.0;
  double weights = 0.0;
  for (std::size_t i = 0; i < count; ++i) {
    const double phase = 2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(count);
    const double w = 0.35875 - 0.48829 * std::cos(phase) + 0.14128 * std::cos(2 * phase) -
                     0.01168 * std::cos(3 * phase);
    const std::size_t n = first + i;
    sum += w * x[n] * std::polar(1.0, -2.0 * std::numbers::pi * frequencyHz * static_cast<double>(n) / rateHz);
    weights += w;
  }
  return sum / weights;
}

inline double AmplitudeDb(double amplitude) { return 20.0 * std::log10(amplitude); }

#endif
