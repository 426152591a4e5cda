#include "dsp/cic_decimator.h"

#include <algorithm>

namespace emu::dsp {

std::vector<std::complex<double>> CicDecimate8(const double* real, const double* imag, std::size_t count,
                                               BlockPowers* powers) {
  std::vector<std::complex<double>> out;
  if (count == 0 || real == nullptr) return out;
  const std::size_t outputs = (count - 1) / kCicFactor + 1;
  out.resize(outputs);
  if (powers != nullptr) {
    powers->energy.assign(outputs, 0.0);
    powers->peak.assign(outputs, 0.0);
  }
  // Two boxcars of 8 in a row are one triangle of weights 1..8..1 over 15
  // inputs. With the block sums S_m = sum x[8m + j] and W_m = sum j x[8m +
  // j] (j = 0..7), the triangle centred on input 8m is
  //   sum_{j=0..7} (8 - j) x[8m + j] + sum_{i=1..7} i x[8(m-1) + i]
  //   = 8 S_m - W_m + W_{m-1},
  // two multiply-adds per input; inputs past the capture read zero.
  constexpr double kScale = 1.0 / (kCicFactor * kCicFactor);
  double prevWr = 0.0;
  double prevWi = 0.0;
  for (std::size_t m = 0; m < outputs; ++m) {
    const std::size_t base = m * kCicFactor;
    double sr = 0.0, wr = 0.0, si = 0.0, wi = 0.0;
    if (base + kCicFactor <= count) {
      // Written out as trees of independent sums, so that the additions of
      // a block overlap instead of waiting on each other.
      const double* r = real + base;
      sr = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
      wr = ((r[1] + 2.0 * r[2]) + (3.0 * r[3] + 4.0 * r[4])) + ((5.0 * r[5] + 6.0 * r[6]) + 7.0 * r[7]);
      double p[kCicFactor];
      for (int j = 0; j < kCicFactor; ++j) p[j] = r[j] * r[j];
      if (imag != nullptr) {
        const double* q = imag + base;
        si = ((q[0] + q[1]) + (q[2] + q[3])) + ((q[4] + q[5]) + (q[6] + q[7]));
        wi = ((q[1] + 2.0 * q[2]) + (3.0 * q[3] + 4.0 * q[4])) + ((5.0 * q[5] + 6.0 * q[6]) + 7.0 * q[7]);
        for (int j = 0; j < kCicFactor; ++j) p[j] += q[j] * q[j];
      }
      if (powers != nullptr) {
        powers->energy[m] = ((p[0] + p[1]) + (p[2] + p[3])) + ((p[4] + p[5]) + (p[6] + p[7]));
        powers->peak[m] = std::max(std::max(std::max(p[0], p[1]), std::max(p[2], p[3])),
                                   std::max(std::max(p[4], p[5]), std::max(p[6], p[7])));
      }
    } else {
      for (std::size_t j = 0; base + j < count; ++j) {
        const double w = static_cast<double>(j);
        sr += real[base + j];
        wr += w * real[base + j];
        if (imag != nullptr) {
          si += imag[base + j];
          wi += w * imag[base + j];
        }
        if (powers != nullptr) {
          const double q = imag != nullptr ? imag[base + j] : 0.0;
          const double v = real[base + j] * real[base + j] + q * q;
          powers->energy[m] += v;
          powers->peak[m] = std::max(powers->peak[m], v);
        }
      }
    }
    out[m] = {(kCicFactor * sr - wr + prevWr) * kScale, (kCicFactor * si - wi + prevWi) * kScale};
    prevWr = wr;
    prevWi = wi;
  }
  return out;
}

}  // namespace emu::dsp
