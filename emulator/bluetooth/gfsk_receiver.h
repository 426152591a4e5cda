// The GFSK front end of the Bluetooth analyser, on the 10 MS/s signal the
// CIC stage gives: burst edges, symbol timing, the frequency at each
// symbol centre (a frequency discriminator) and the bits sliced from it.
#ifndef ZREMU_BLUETOOTH_GFSK_RECEIVER_H
#define ZREMU_BLUETOOTH_GFSK_RECEIVER_H

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace emu::bt {

using Complex = std::complex<double>;

// A burst: samples [start, stop) of the signal, where its power is within
// 10 dB of its median level (less over a high noise floor); the flags say whether it touches an end of
// the capture.
struct BurstEdges {
  std::size_t start = 0;
  std::size_t stop = 0;
  bool cutAtStart = false;
  bool cutAtEnd = false;
};

// Bursts of x (10 MS/s), in order; none when nothing rises 12 dB above the
// capture's quietest part.
std::vector<BurstEdges> FindBursts(std::span<const Complex> x);

// The instantaneous frequency (Hz) at a fractional sample position, from
// the phase step between the samples either side (interpolated linearly
// between whole positions).
double FrequencyAt(std::span<const Complex> x, double position, double rateHz);

// Symbol grid of a GFSK burst: symbol k's centre at first + k * period
// (samples), found from the eye opening of the frequency near the start
// and near the end of the burst, so that a symbol clock offset is followed.
struct SymbolGrid {
  double first = 0.0;
  double period = 10.0;
  std::size_t count = 0;  // symbols whose centre lies inside the burst
};
SymbolGrid FindSymbolGrid(std::span<const Complex> x, const BurstEdges& burst, double samplesPerSymbol,
                          double rateHz);

// The GFSK receiver's channel filter: a linear-phase low-pass of the given
// cut-off (1.5 times the symbol rate: +-1.5 MHz for 1 Msym/s, room for a
// carrier offset of 150 kHz and an index up to 0.55), computed for the
// samples asked for only; the others read zero.
class ChannelFilter {
 public:
  ChannelFilter(std::span<const Complex> x, double cutoffHz, double rateHz);
  void Range(std::size_t from, std::size_t to);
  std::span<const Complex> Output() const { return y_; }

 private:
  static constexpr int kHalf = 20;
  void Filter(std::size_t n);
  std::span<const Complex> x_;
  std::vector<Complex> y_;
  std::vector<std::uint8_t> done_;
  double taps_[2 * kHalf + 1] = {};
};

// Symbol timing of a burst through the filter, leaving the filter's output
// ready for SymbolFrequencies on the grid.
SymbolGrid ReceiveGfsk(ChannelFilter& filter, const BurstEdges& burst, double samplesPerSymbol, double rateHz);

// Frequency at each symbol centre of the grid, and the bits sliced
// against `threshold` Hz.
std::vector<double> SymbolFrequencies(std::span<const Complex> x, const SymbolGrid& grid, double rateHz);
std::vector<std::uint8_t> SliceBits(std::span<const double> frequencies, double threshold);
// The frequency around each symbol centre for the bit decisions: the phase
// steps of +-0.3 symbol averaged before the angle is taken, less noisy
// than the centre's own (which the deviation figures use).
std::vector<double> DecisionFrequencies(std::span<const Complex> x, const SymbolGrid& grid, double rateHz);

}  // namespace emu::bt

#endif
