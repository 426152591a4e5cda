// Front end of the 802.11b analyser: the capture brought to 20 MS/s in the
// cheap half-band stages (80 -> 20 MS/s), the burst found, the 1 Mbit/s
// Barker preamble acquired (symbol timing and a first carrier offset), and
// chips taken at any instants by a polyphase interpolator.
#ifndef ZREMU_WLAN_DSSS_DSSS_FRONT_END_H
#define ZREMU_WLAN_DSSS_DSSS_FRONT_END_H

#include <complex>
#include <cstddef>
#include <span>
#include <vector>

#include "dsp/analysis_failure.h"

namespace emu::wlan::dsss {

using Complex = std::complex<double>;

inline constexpr double kCoreRateHz = 20e6;
inline constexpr double kCoreSamplesPerChip = kCoreRateHz / 11e6;  // 1.818...

// Failure codes of the analysis (the extension library reports them plus 1000).
inline constexpr int kNoBurst = 40;        // no burst, or a burst that is not DSSS/CCK
inline constexpr int kBadHeader = 41;      // the PLCP header fails its CRC or names no rate
inline constexpr int kPreambleCut = 42;    // the capture starts inside the packet's preamble
inline constexpr int kBadSettings = 12;    // an analysis setting outside its range

using dsp::AnalysisFailure;

// The capture at 20 MS/s (the quarter decimator from 80 MS/s, the general
// resampler from any other rate). Output sample m is the input at m / 20 MHz.
void ToCoreRate(std::span<const Complex> capture, double sampleRate, std::vector<Complex>& out);

// The burst: [start, stop) at 20 MS/s, where the power averaged over 1 µs
// lies within thresholdDb of its largest value (first to last such window).
struct Burst {
  std::size_t start = 0;
  std::size_t stop = 0;
  bool startsAtCapture = false;  // already on in the capture's first microsecond
  bool endsAtCapture = false;    // still on in its last microsecond
};
Burst FindBurst(std::span<const Complex> x, double thresholdDb);

// Acquisition on the Barker-spread 1 Mbit/s preamble: correlation with the
// Barker code (rectangular chips at 20 MS/s) over up to `searchUs` symbols
// from `from`; the energy of the correlation folded modulo one symbol gives
// the symbol timing; the squared products of successive symbols (DBPSK's
// 0 or pi removed) the carrier offset, within +-250 kHz.
struct Acquisition {
  double symbolStart = 0.0;  // 20 MS/s sample where a Barker symbol's first chip begins
  double cfoHz = 0.0;
  double barkerShare = 0.0;  // correlation energy at the timing over the signal's: near 1 for DSSS
};
Acquisition Acquire(std::span<const Complex> x, std::size_t from, int searchUs);

// Samples of `x` at the fractional positions t0 + k step, k = 0..count-1,
// each multiplied by e^{-j (w t + phase)} (w in radians per 20 MS/s sample,
// t the position). A 24-tap Kaiser-windowed sinc at 512 phases: flat to
// 8.3 MHz, images beyond 11.7 MHz about 65 dB down.
void Interpolate(std::span<const Complex> x, double t0, double step, std::size_t count, double w,
                 std::vector<Complex>& out);

}  // namespace emu::wlan::dsss

#endif
