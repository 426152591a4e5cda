#include "dsp/cic_decimator.h"

namespace emu::dsp {

std::vector<std::complex<double>> CicDecimate8(const double* real, const double* imag, std::size_t count) {
  std::vector<std::complex<double>> out;
  if (count == 0 || real == nullptr) return out;
  const std::size_t outputs = (count - 1) / kCicFactor + 1;
  out.resize(outputs);
  // Two boxcars of 8 in a row are one triangle of weights 1..8..1 over 15
  // inputs; only every 8th output is needed, so it is computed directly
  // there (the edges of the capture read zeros).
  constexpr double kScale = 1.0 / (kCicFactor * kCicFactor);
  const auto at = [&](long n, double& re, double& im) {
    if (n < 0 || static_cast<std::size_t>(n) >= count) {
      re = im = 0.0;
    } else {
      re = real[n];
      im = imag != nullptr ? imag[n] : 0.0;
    }
  };
  for (std::size_t m = 0; m < outputs; ++m) {
    const long centre = static_cast<long>(m) * kCicFactor;
    double re = 0.0;
    double im = 0.0;
    if (centre >= kCicFactor - 1 && static_cast<std::size_t>(centre + kCicFactor - 1) < count) {
      const double* r = real + centre;
      double sr = 8.0 * r[0];
      for (int k = 1; k < kCicFactor; ++k) sr += static_cast<double>(kCicFactor - k) * (r[k] + r[-k]);
      re = sr;
      if (imag != nullptr) {
        const double* q = imag + centre;
        double si = 8.0 * q[0];
        for (int k = 1; k < kCicFactor; ++k) si += static_cast<double>(kCicFactor - k) * (q[k] + q[-k]);
        im = si;
      }
    } else {
      for (int k = -(kCicFactor - 1); k < kCicFactor; ++k) {
        double xr;
        double xi;
        at(centre + k, xr, xi);
        const double w = static_cast<double>(kCicFactor - (k < 0 ? -k : k));
        re += w * xr;
        im += w * xi;
      }
    }
    out[m] = {re * kScale, im * kScale};
  }
  return out;
}

}  // namespace emu::dsp
