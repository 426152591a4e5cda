// Packet detection: where the burst lies in the capture, and where its short
// training starts (17.3.3: ten repetitions of a 16-sample symbol at 20 MS/s).
#ifndef ZREMU_WLAN_OFDM_OFDM_DETECT_H
#define ZREMU_WLAN_OFDM_OFDM_DETECT_H

#include <cstddef>
#include <span>
#include <vector>

#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

// A burst: samples [start, stop) of the capture at its own rate.
struct BurstSpan {
  std::size_t start = 0;
  std::size_t stop = 0;
};

// out[n] = power[n] + ... + power[n + window - 1] for every n with the
// window inside power (resized; empty when the window is longer). Returns
// the largest of them (0 for none).
double SlidingSums(std::span<const double> power, std::size_t window, std::vector<double>& out);
// The largest of SlidingSums without keeping them.
double LargestSlidingSum(std::span<const double> power, std::size_t window);

// The largest value and the sum of `values` (0 and 0 for none), taken as
// four independent running maxima and sums the processor overlaps.
struct MaxAndSum {
  double max = 0.0;
  double sum = 0.0;
};
MaxAndSum LargestAndTotal(std::span<const double> values);

// power[n] = |x[n]|^2 for every sample (resized); returns
// LargestAndTotal(power), taken in the same pass.
MaxAndSum SamplePower(std::span<const Complex> x, std::vector<double>& power);

// The first burst of the capture whose sample powers are `power`: the power
// averaged over 0.8 us (a guard interval, one short training period) first
// reaches thresholdDb below its largest value at `start`; the burst ends
// where that average last stays above it. Throws AnalysisFailure
// (kNoPacket) for a capture without a burst.
BurstSpan DetectBurst(std::span<const double> power, double sampleRate, double thresholdDb);

// The first sample at or after `from` (20 MS/s) where the signal repeats
// itself every 16 samples as the short training does: the correlation of
// 48 samples with the 48 that follow 16 later, over their energy, passes 0.7
// (0 for noise, 1 for a clean short training whatever the frequency offset).
// Throws AnalysisFailure (kNoPacket) when no such stretch begins within
// `searchLength` samples.
std::size_t FindShortTraining(std::span<const Complex> x, std::size_t from, std::size_t searchLength);

}  // namespace emu::dsp::ofdm

#endif
