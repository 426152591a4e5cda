#include "dsp/cic_decimator.h"

namespace emu::dsp {

std::vector<std::complex<double>> CicDecimate8(const double* real, const double* imag, std::size_t count) {
  std::vector<std::complex<double>> out;
  if (count == 0 || real == nullptr) return out;
  const std::size_t outputs = (count - 1) / kCicFactor + 1;
  out.resize(outputs);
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
      for (int j = 0; j < kCicFactor; ++j) {
        sr += real[base + j];
        wr += j * real[base + j];
      }
      if (imag != nullptr) {
        for (int j = 0; j < kCicFactor; ++j) {
          si += imag[base + j];
          wi += j * imag[base + j];
        }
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
      }
    }
    out[m] = {(kCicFactor * sr - wr + prevWr) * kScale, (kCicFactor * si - wi + prevWi) * kScale};
    prevWr = wr;
    prevWi = wi;
  }
  return out;
}

}  // namespace emu::dsp
