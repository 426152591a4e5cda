/*
 * Sizes a window for the long training symbols from the capture length and reports the mean I²+Q²
 * over it in dB.
 */
#include "spectrum/power_lts.h"

#include <cmath>

namespace zr6050ext {

std::optional<LtsWindow> LtsWindowFor(int numSamples) {
  const int lengthUs = numSamples / kLtsSamplesPerUs;
  if (lengthUs < kLtsMinCaptureUs) return std::nullopt;
  // Only whole microseconds count: 1519 samples (18 us) take the short window, while 1520 samples
  // (19 us) take the long one.
  return LtsWindow{kLtsWindowStart,
                   lengthUs >= kLtsLongWindowEndUs ? kLtsLongWindowEnd : kLtsShortWindowEnd};
}

double LtsPowerDbm(const double* real, const double* imag, LtsWindow window) {
  double sum = 0.0;
  for (int i = window.start; i < window.end; ++i) {
    sum += real[i] * real[i];
    if (imag != nullptr) sum += imag[i] * imag[i];
  }
  return 10.0 * std::log10(sum / (window.end - window.start));
}

}  // namespace zr6050ext
