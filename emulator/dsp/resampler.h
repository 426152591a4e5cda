// Sample-rate conversion of complex baseband between any two rates, e.g. an
// 802.11a/g transmitter's 20 MS/s and the tester's 80 MS/s, or an SDR
// recording's own rate and 80 MS/s.
//
// The filter is a Kaiser-windowed sinc evaluated as a polyphase bank. With
// f_low the lower of the two rates:
//   passband  |f| <= 0.46 f_low   ripple within +-0.001 dB
//   stopband  |f| >= 0.54 f_low   attenuation at least 80 dB
// At 20 MS/s that passes +-9.2 MHz flat, the occupied +-8.3 MHz of an OFDM
// signal and most of its spectral skirt (cutting the skirt closer would
// show as EVM: the symbol edges would be smeared into the FFT window), and
// removes its images around +-20 MHz (upsampling), or anything beyond
// +-10.8 MHz that would fold into the channel (downsampling), 80 dB down.
//
// Timing: output sample n is the input signal at time n / outputRate, input
// sample 0 being at time 0 (the filter is centred, so there is no delay).
// The output spans the input's duration: ceil(N * outputRate / inputRate)
// samples. Outside the input the signal is taken as zero.
//
// When both rates are whole numbers of hertz whose reduced ratio needs at
// most a few thousand filter phases (20 <-> 80 MS/s needs 4), every output
// sample uses the exact phase. Otherwise the phase is interpolated linearly
// between 512 tabulated phases per input sample, an error below -90 dB.
#ifndef ZREMU_DSP_RESAMPLER_H
#define ZREMU_DSP_RESAMPLER_H

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace emu::dsp {

// Filter properties guaranteed for every pair of rates.
constexpr double kResamplerPassbandEdge = 0.46;  // of the lower rate
constexpr double kResamplerStopbandEdge = 0.54;  // of the lower rate
constexpr double kResamplerPassbandRippleDb = 0.001;
constexpr double kResamplerStopbandDb = 80.0;

// One rate conversion with its filter bank computed once; Process may then
// run any number of times. Throws std::invalid_argument for a rate that is
// not positive and finite or a ratio beyond 1:10000.
class Resampler {
 public:
  Resampler(double inputRateHz, double outputRateHz);

  double InputRateHz() const { return inputRateHz_; }
  double OutputRateHz() const { return outputRateHz_; }
  // Number of output samples for `inputLength` input samples.
  std::size_t OutputLength(std::size_t inputLength) const;
  std::vector<std::complex<double>> Process(std::span<const std::complex<double>> input) const;

 private:
  double inputRateHz_;
  double outputRateHz_;
  // Input samples on each side of the output instant that the filter spans.
  int halfSpan_ = 0;
  int taps_ = 0;  // 2 * halfSpan_ per phase
  // Exact mode: the position of output n is n * step_ / phases_ input
  // samples; phase p's taps are bank_[p * taps_ ...]. Interpolated mode
  // (exact_ false): phases_ + 1 tabulated phases for fractions p / phases_.
  bool exact_ = false;
  std::uint64_t step_ = 0;
  std::uint64_t phases_ = 0;
  std::vector<double> bank_;
};

// Converts with a filter kept for the last few rate pairs used on this
// thread (building a bank costs more than converting one packet).
std::vector<std::complex<double>> Resample(std::span<const std::complex<double>> input,
                                           double inputRateHz, double outputRateHz);

}  // namespace emu::dsp

#endif
