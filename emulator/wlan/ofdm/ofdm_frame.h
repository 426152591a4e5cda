// Types shared by the stages of the 802.11a/g OFDM analyser (IEEE Std
// 802.11-2016, clause 17). The receiver core works at 20 MS/s, the sample
// rate of the standard's waveform; the front end (legacy_analysis) brings a
// capture to that rate and hands each stage the view it needs.
#ifndef ZREMU_WLAN_OFDM_OFDM_FRAME_H
#define ZREMU_WLAN_OFDM_OFDM_FRAME_H

#include <array>
#include <complex>

#include "dsp/analysis_failure.h"
#include "wlan/ofdm/ofdm_params.h"

namespace emu::dsp::ofdm {

using Complex = std::complex<double>;
namespace phy = emu::phy::ofdm;

// Failure codes of the analysis (the extension library reports them plus 1000).
inline constexpr int kNoPacket = 40;        // no burst, or a burst without 802.11a/g training
inline constexpr int kBadSignalField = 41;  // SIGNAL: unknown rate, parity error, bad length or tail
inline constexpr int kPacketCutOff = 42;    // the capture holds only part of the packet (its end or its start)
inline constexpr int kOtherFormat = 43;     // a later amendment's packet behind a legacy preamble (802.11n, ac)
inline constexpr int kBadSettings = 12;     // an analysis setting outside its range

// A failure of one packet's analysis (dsp/analysis_failure.h).
using dsp::AnalysisFailure;

// The settings of zrapiAnalysisOFDM as plain values (see link/zrapi.h).
struct RxSettings {
  int phaseTracking = 2;           // 1 off, 2 per symbol, 3 moving average over 10 symbols
  int channelEstimate = 1;         // 1 long training, 2 refined over the packet
  int symbolTimingCorrection = 2;  // 1 off, 2 correct the symbol clock drift
  int frequencySync = 2;           // 1 short training, 2 short + long, 3 whole packet
  int amplitudeTracking = 1;       // 1 off, 2 pilot amplitude
  double burstThresholdDb = 20.0;
  double maxAnalysisTimeSec = 0.0;
};

// a * b without the checks for infinite and NaN parts that the complex
// operator makes (the values here are finite: samples, estimates, turns).
inline Complex Multiply(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// The 52 occupied subcarriers k = -26..-1, 1..26 in ascending order.
inline constexpr int kNumOccupied = 52;
inline constexpr std::array<int, kNumOccupied> kOccupied = [] {
  std::array<int, kNumOccupied> a{};
  int i = 0;
  for (int k = -26; k <= 26; ++k) {
    if (k != 0) a[static_cast<std::size_t>(i++)] = k;
  }
  return a;
}();

// Calls f(i, bin) for each occupied subcarrier kOccupied[i] and its FFT bin,
// as the two runs of bins they are (k = -26..-1 at bins 38..63, k = 1..26 at
// bins 1..26), so that loops over them read memory in order and vectorise.
template <typename F>
[[gnu::always_inline]] inline void ForEachOccupied(F f) {
  constexpr std::size_t kHalf = kNumOccupied / 2;
  for (std::size_t j = 0; j < kHalf; ++j) f(j, phy::kFftSize - kHalf + j);
  for (std::size_t j = 0; j < kHalf; ++j) f(kHalf + j, 1 + j);
}

// The FFT window of every symbol starts this many samples before the end of
// its guard interval, in the middle of the cyclic prefix: starting early
// costs nothing but a linear phase across the subcarriers (which the channel
// estimate absorbs, since the long training is cut the same way), and the
// window keeps 8 samples clear of both symbol edges, where a band-limiting
// filter (the transmitter's, the resampler's) smears one symbol into the next.
// That is where the windows start on a channel without echoes; where the
// channel impulse response on the long training shows echoes, the windows
// move within the guard to take them in (PlaceFftWindow, ofdm_channel.h).
inline constexpr int kTimingBackoff = 8;

// Data OFDM symbol n (n = 0 is SIGNAL) starts this many samples after the
// first long training symbol (17.3.3: two 64-sample long symbols, then 80
// samples per symbol with a 16-sample guard interval).
constexpr int SymbolStart(int n) {
  return 2 * phy::kFftSize + n * phy::kSymbolLength;
}

}  // namespace emu::dsp::ofdm

#endif
