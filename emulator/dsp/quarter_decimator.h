// Decimation of the tester's 80 MS/s by four to the 20 MS/s of an 802.11a/g
// receiver, for the front end of the OFDM analyser.
//
// Two half-band stages, 80 -> 40 and 40 -> 20 MS/s, Kaiser-windowed, every
// other tap zero and the rest symmetric, so each stage costs a handful of
// multiplications per output sample: about 25 complex multiply-adds per
// 20 MS/s sample against the 274 of the general resampler, whose transition
// band is four times narrower because it also serves upsampling and any rate.
//
// Frequency response (in the 20 MS/s output; float taps and arithmetic):
//   passband  |f| <= 8.3 MHz (the 52 subcarriers, +-8.125 MHz, and a little
//             of their skirt): within 0.001 dB, the droop reaching
//             -0.0003 dB at 8.125 MHz and -0.001 dB at 8.3 MHz;
//   stopband  everything that folds onto the passband, i.e. |f| >= 11.7 MHz
//             of the 40 MS/s stage and 31.7..48.3 MHz of the 80 MS/s one:
//             attenuated at least 80 dB.
// What lies between 8.3 and 11.7 MHz folds onto 8.3..11.7 MHz of the output,
// outside the subcarriers.
//
// Not for 20 MHz 802.11n as it stands: its 56 subcarriers reach +-8.75 MHz,
// into the transition band. Subcarriers +-27 and +-28 (8.44 and 8.75 MHz)
// come out 0.007 and 0.09 dB down (a fixed droop that a channel estimate
// takes up, but that spectral flatness would see), and 11.25 MHz folds onto
// 8.75 MHz only 40 dB down (the DUT's own skirt there, 20 dB below the
// channel at most, would land 60 dB below a subcarrier). An 802.11n front
// end wants a second stage with its passband at 8.75 MHz.
//
// Timing as the general resampler's (resampler.h): zero delay, output sample
// m is the input at sample 4m, the input taken as zero outside its span,
// ceil(N / 4) outputs for N inputs.
#ifndef ZREMU_DSP_QUARTER_DECIMATOR_H
#define ZREMU_DSP_QUARTER_DECIMATOR_H

#include <complex>
#include <span>
#include <vector>

namespace emu::dsp {

inline constexpr double kQuarterDecimatorPassbandHz = 8.3e6;  // at 80 -> 20 MS/s
inline constexpr double kQuarterDecimatorStopbandDb = 80.0;

// Writes ceil(input.size() / 4) samples to `output` (resized).
void DecimateByFour(std::span<const std::complex<double>> input, std::vector<std::complex<double>>& output);

// The filter loops DecimateByFour chooses from (the fastest available): two
// outputs per 16-byte vector on every target, eight per 64-byte vector with
// AVX-512 on x86-64 processors that have it. Both give the same outputs to
// the bit; an unavailable one falls back to the narrow loop.
enum class DecimatorKernel { Narrow, Avx512 };
bool DecimatorKernelAvailable(DecimatorKernel kernel);
void DecimateByFourWith(DecimatorKernel kernel, std::span<const std::complex<double>> input,
                        std::vector<std::complex<double>>& output);

}  // namespace emu::dsp

#endif
