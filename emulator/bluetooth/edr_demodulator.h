// The DPSK part of an EDR packet: finds the reference symbol behind the
// guard time, demodulates through a square-root raised-cosine matched
// filter, and measures the carrier frequency stability and modulation
// accuracy of the Bluetooth RF test suite (RF.TS, EDR carrier
// frequency stability and modulation accuracy; EDR relative transmit
// power):
// - the DPSK symbols in blocks of 50 µs; per block the frequency error ω0
//   against the header's ωi, removed before the differential error vector
//   E_k = Z_k - Z_{k-1} e^{j Δφ_k} is taken (Δφ_k the ideal phase step);
// - RMS DEVM of a block sqrt(Σ|E_k|^2 / Σ|Z_k|^2), a symbol's DEVM
//   |E_k| / rms|Z|, the peak, and the DEVM that 99 % of the symbols stay
//   under.
#ifndef ZREMU_BLUETOOTH_EDR_DEMODULATOR_H
#define ZREMU_BLUETOOTH_EDR_DEMODULATOR_H

#include <complex>
#include <cstdint>
#include <span>
#include <vector>

#include "bluetooth/bt_packet.h"

namespace emu::bt {

inline constexpr int kDevmBlockSymbols = 50;

struct EdrFigures {
  bool found = false;               // a DPSK part behind the header
  Modulation modulation = Modulation::Dqpsk;
  double referencePosition = 0.0;   // sample of the reference symbol's centre
  double symbolPeriod = 10.0;       // samples
  std::size_t symbols = 0;          // reference, sync and payload symbols measured (no trailer)
  std::vector<std::complex<double>> z;  // matched-filter outputs up to the burst's end
  double rmsDevm = 0.0;             // over all blocks
  double peakDevm = 0.0;
  double devm99 = 0.0;
  std::vector<double> symbolDevm;   // each symbol after the reference
  std::vector<double> blockOmega0;  // Hz, each 50 µs block, relative to ωi
  double omega0Extreme = 0.0;       // the block ω0 of largest magnitude
  double omegaI0Extreme = 0.0;      // ωi + ω0 of largest magnitude
  double edrOnlyExtreme = 0.0;      // block frequency relative to the first block's, largest magnitude
  double gfskPowerMw = 0.0;         // mean power of the GFSK part (signal units)
  double dpskPowerMw = 0.0;         // and of the DPSK part
  std::vector<std::uint8_t> payloadBits;  // after the sync sequence, air order
};

// Finds and demodulates the DPSK part: x at `rateHz`; the GFSK header's
// symbol grid (`gfskFirst`, `period`, the header's last symbol
// `lastGfskSymbol`) and its frequency offset ωi (Hz); `stop` the end of
// the burst in samples. bitsPerSymbol 2 or 3, or 0 to tell the modulation
// from the phase steps. Fills everything up to payloadBits (all symbols up
// to the burst's end, the trailer's among them).
EdrFigures DemodulateEdr(std::span<const std::complex<double>> x, double rateHz, double gfskFirst, double period,
                         std::size_t lastGfskSymbol, double omegaIHz, std::size_t stop, int bitsPerSymbol);

// The DEVM, frequency and power figures over the first `symbols` symbols
// (reference, sync and payload: the packet's length once its payload
// header is read).
void MeasureEdr(std::span<const std::complex<double>> x, double rateHz, double gfskFirst, std::size_t lastGfskSymbol,
                double omegaIHz, std::size_t symbols, EdrFigures& figures);

// Whether the signal after the header of a BR/EDR packet carries a DPSK
// part: its envelope varies (GFSK keeps a constant one).
bool LooksLikeDpsk(std::span<const std::complex<double>> x, double headerEnd, double period, std::size_t stop);

}  // namespace emu::bt

#endif
