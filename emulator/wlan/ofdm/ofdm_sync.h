// Frequency and symbol synchronisation on the preamble (17.3.3): the coarse
// carrier frequency offset from the 16-sample periodicity of the short
// training, symbol timing from the long training symbols, and the fine
// offset from the 64-sample periodicity of the long training.
#ifndef ZREMU_WLAN_OFDM_OFDM_SYNC_H
#define ZREMU_WLAN_OFDM_OFDM_SYNC_H

#include <cstddef>
#include <span>

#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

// Frequency offset, in cycles per sample, from the phase advance over one
// short training period between samples [begin, end) and the 16 after them:
// unambiguous up to +-1/32 cycle per sample (+-625 kHz at 20 MS/s).
double EstimateShortTrainingOffset(std::span<const Complex> x, std::size_t begin, std::size_t end);

// Frequency offset, in cycles per sample, from the phase advance between the
// two 64-sample long training symbols starting at `firstLongSymbol`:
// unambiguous up to +-1/128 cycle per sample (+-156 kHz at 20 MS/s), so it
// refines what the short training left.
double EstimateLongTrainingOffset(std::span<const Complex> x, std::size_t firstLongSymbol);

// Multiplies x[n] by exp(-j 2 pi (cyclesAtFirst + cyclesPerSample n)) for
// every n: removes a frequency offset whose phase at x[0] is cyclesAtFirst
// cycles (-cyclesPerSample m for zero phase at sample m).
void RemoveFrequencyOffset(std::span<Complex> x, double cyclesPerSample, double cyclesAtFirst);

// The best match of the long training in [searchBegin, searchEnd): the
// position where the sum of the correlations of two consecutive 64-sample
// windows with the long training symbol is largest, and how well each of
// the two windows matches the symbol there (|correlation| over the
// geometric mean of the window's and the symbol's energies: 1 for a clean
// long training symbol, about sqrt(S / (S + N)) in noise, near 1/8 for an
// OFDM data symbol). Needs the short training's frequency offset removed.
struct LongTrainingMatch {
  std::size_t position = 0;
  double first = 0.0, second = 0.0;  // match of T1 and of T2
  bool onEdge = false;               // the best position is the first or last one searched
};
LongTrainingMatch FindLongTraining(std::span<const Complex> x, std::size_t searchBegin, std::size_t searchEnd);

}  // namespace emu::dsp::ofdm

#endif
