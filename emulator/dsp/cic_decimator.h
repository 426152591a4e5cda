// First stage for narrowband signals in the tester's 80 MS/s capture: a
// second-order CIC (two boxcars of 8 samples) decimating by 8 to 10 MS/s,
// additions only. Response (sin(8 pi f / fs) / (8 sin(pi f / fs)))^2: -0.07
// dB at 0.5 MHz, -0.28 dB at 1 MHz, and the bands that fold onto +-1 MHz
// (10, 20, 30 MHz away) at least 38 dB down, so a 1 MHz Bluetooth signal
// keeps its shape while the rest of the 80 MHz is dropped. A receiver's
// channel filter (matched or band-limiting) follows at 10 MS/s.
//
// Timing: output m is the average of the inputs 8m - 7 .. 8m + 7 (weights
// 1..8..1), centred on input 8m; inputs before 0 count as zero.
#ifndef ZREMU_DSP_CIC_DECIMATOR_H
#define ZREMU_DSP_CIC_DECIMATOR_H

#include <complex>
#include <cstddef>
#include <vector>

namespace emu::dsp {

inline constexpr int kCicFactor = 8;

// The power of the input in blocks of 8 samples (block m: inputs 8m ..
// 8m + 7), gathered in the same pass: the sum of |x|^2 and the largest.
struct BlockPowers {
  std::vector<double> energy;
  std::vector<double> peak;
};

// Outputs m = 0 .. floor((count - 1) / 8); imag may be null. `powers`, when
// given, receives the block powers of the input.
std::vector<std::complex<double>> CicDecimate8(const double* real, const double* imag, std::size_t count,
                                               BlockPowers* powers = nullptr);

}  // namespace emu::dsp

#endif
