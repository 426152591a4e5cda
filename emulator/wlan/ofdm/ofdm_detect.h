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

// Where a short training was found: its plateau begins at `start` and the
// metric stays up until `plateauEnd`.
struct ShortTrainingSpan {
  std::size_t start = 0;
  std::size_t plateauEnd = 0;
};

// The short training (17.3.3: ten repetitions of a 16-sample period) on a
// burst's rising edge, at 20 MS/s: the first plateau, among the positions
// from `from` to `from + searchLength`, where 48 samples correlate with the
// 48 that follow 16 later to at least 0.7 of the geometric mean of the two
// windows' energies, for 32 positions in a row. Normalised by both windows
// the metric is at most 1 (Cauchy-Schwarz): 1 for a clean short training
// whatever the frequency offset, near 0 for noise, and low on a falling
// edge, where the later window holds less energy than the earlier. Throws
// AnalysisFailure (kNoPacket, "not an OFDM packet: ...") when there is none.
ShortTrainingSpan FindShortTraining(std::span<const Complex> x, std::size_t from, std::size_t searchLength);

// Whether a long training without its short training sits within
// [from, from + searchLength): 32 samples repeat 64 samples later (the
// long training's guard and two symbols, 17.3.3: 160 samples of period 64)
// to at least 0.8 of the geometric mean of their energies, for 16
// positions in a row, so a long training that lost its guard and some of T1
// still shows. Tells a capture that
// begins inside an OFDM packet from a burst that is no OFDM packet at all.
bool LongTrainingRepeats(std::span<const Complex> x, std::size_t from, std::size_t searchLength);

}  // namespace emu::dsp::ofdm

#endif
