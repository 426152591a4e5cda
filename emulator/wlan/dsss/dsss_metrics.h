// Modulation-accuracy figures of an 802.11b packet from its chips and the
// ideal chips decided for them: the carrier phase trend (frequency error,
// its course along the packet, phase noise), the chip-timing drift (clock
// error), the widely-linear fit of the chips to the ideal ones (gain, IQ
// image, carrier leakage), the equaliser, and the error vector magnitude.
#ifndef ZREMU_WLAN_DSSS_DSSS_METRICS_H
#define ZREMU_WLAN_DSSS_DSSS_METRICS_H

#include <complex>
#include <span>
#include <vector>

namespace emu::wlan::dsss {

using Complex = std::complex<double>;

// Straight line through the unwrapped phase of each symbol's correlation
// with its ideal chips (r . conj(ref) summed over the symbol), against the
// symbol's middle; chip k lies at k * chipSec.
struct PhaseTrend {
  double radPerSec = 0.0;
  double phaseRad = 0.0;   // at chip 0
  double rmsResidualDeg = 0.0;
  // Frequency over successive stretches of blockSec (Hz; each stretch's own
  // straight line) and the middle of each stretch (seconds from chip 0).
  std::vector<double> blockHz, blockTimeSec;
};
PhaseTrend FitPhase(std::span<const Complex> chips, std::span<const Complex> reference,
                    std::span<const int> symbolChips, double chipSec, double blockSec);

// r_k = m s_k + n conj(s_k) + d in the least-squares sense over [first,
// last). `image` false leaves n out (chips that all lie on one axis, as
// DBPSK's, cannot tell the image from the signal).
struct LinearFit {
  Complex m = 1.0, n = 0.0, d = 0.0;
};
LinearFit FitWidelyLinear(std::span<const Complex> r, std::span<const Complex> s, std::size_t first,
                          std::size_t last, bool image);

// Chip-spaced equaliser of `taps` taps (odd), fitted by least squares so
// that its output matches the ideal chips over [first, last); returns the
// equalised chips (same length and timing).
std::vector<Complex> Equalise(std::span<const Complex> r, std::span<const Complex> s, std::size_t first,
                              std::size_t last, int taps);

// The transmit modulation accuracy of 16.3.7.9 over one stretch of chips
// (normalised so the ideal chips have unit magnitude): the chips turned by
// 45 degrees so every ideal point is a diagonal of the I/Q plane; means of
// |I| and |Q|; each chip's error sqrt((|I| - mean|I|)^2 + (|Q| - mean|Q|)^2)
// over the mean point's magnitude sqrt(mean|I|^2 + mean|Q|^2); the largest.
// FoldChips turns and folds every chip once, (|I|, |Q|) as a complex value,
// so that overlapping stretches share the work; PeakEvm takes folded chips.
std::vector<Complex> FoldChips(std::span<const Complex> normalisedChips);
double PeakEvm(std::span<const Complex> foldedChips);

}  // namespace emu::wlan::dsss

#endif
