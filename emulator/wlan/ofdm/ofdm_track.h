// Tracking over the data symbols with the pilots (17.3.5.10) and, where
// they are more precise, the decided data subcarriers: the common phase error
// of each symbol, a residual carrier offset, the drift of the symbol clock
// and the pilot amplitude.
//
// The symbols are held as `numSymbols` rows of 64 FFT bins (FFT order) of the
// received values divided by the channel estimate. Row n is DATA symbol n,
// which is OFDM symbol n + 1 for the pilot polarity (SIGNAL is symbol 0).
#ifndef ZREMU_WLAN_OFDM_OFDM_TRACK_H
#define ZREMU_WLAN_OFDM_OFDM_TRACK_H

#include <span>
#include <vector>

#include "wlan/ofdm/ofdm_channel.h"
#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

// Samples (20 MS/s) from the middle of the two long training symbols, the
// instant the channel estimate refers to, to the FFT window of DATA symbol n.
constexpr double SymbolDelay(int n) {
  return SymbolStart(n + 1) + phy::kGuardLength - phy::kFftSize / 2;
}

// Common phase error of DATA symbol n, radians: the angle of the pilots
// against their known values, each weighted by its channel power.
double PilotPhase(std::span<const Complex> row, const ChannelEstimate& channel, int n);
// Mean pilot amplitude of DATA symbol n against the known value (1 = as on
// the long training), weighted as PilotPhase.
double PilotAmplitude(std::span<const Complex> row, const ChannelEstimate& channel, int n);
// The unwrapped PilotPhase of every row.
std::vector<double> CommonPhase(std::span<const Complex> rows, const ChannelEstimate& channel,
                                int numSymbols);
// RMS, radians, of a phase sequence about its straight-line fit: the phase
// jitter that remains once a constant frequency offset is taken out.
double PhaseJitter(std::span<const double> unwrappedPhase);

// The known pilots and the nearest constellation points of the data
// subcarriers of every row (zero elsewhere).
std::vector<Complex> Decide(std::span<const Complex> rows, int numSymbols, int bitsPerSubcarrier);

// Only the known pilots of every row (zero elsewhere).
std::vector<Complex> KnownPilots(int numSymbols);

// arg(z[i]) for i < count into out, within 1e-9 rad of the exact angle
// (0 for z = 0): the phases the clock drift fit uses.
void Angles(const Complex* z, std::size_t count, double* out);

// Symbol clock error as a fraction (positive: the transmitter's clock runs
// fast, so each symbol arrives earlier than the last by that fraction of its
// delay): a timing drift tau_n = drift x SymbolDelay(n) samples turns bin k
// by exp(j 2 pi k tau_n / 64). Least squares over every subcarrier whose
// reference is in `reference` (non-zero), after each symbol's common phase.
double EstimateClockDrift(std::span<const Complex> rows, std::span<const Complex> reference,
                          const ChannelEstimate& channel, int numSymbols);
// Takes the phase of a timing drift out of every row.
void RemoveClockDrift(std::span<Complex> rows, int numSymbols, double drift);

// The symbol clock drift from the pilots, taken out of every row as it is
// found (returns the sum). A long packet from a transmitter whose clock is
// tens of ppm off drifts by samples by its end: at 40 ppm the 1366 symbols of
// a 4095-octet packet at 6 Mbit/s end 4.4 samples early, which turns pilot
// +-21 by 9 rad, beyond what a phase fit over the whole packet can
// unwrap. The fit is therefore made over the first 64 symbols (there pilot
// 21 turns by at most 0.4 rad at 40 ppm, and stays within pi/2 up to
// 150 ppm), the drift found is removed, and the fit repeated over four times
// as many symbols until it spans the packet: each stage's residual is a
// fraction of the last one's, so its phases stay small too.
double TrackClockDrift(std::span<Complex> rows, const ChannelEstimate& channel, int numSymbols);

// Least-squares slope of phase against SymbolDelay(n) through zero (the
// estimate is exact at the long training), in radians per sample: a residual
// carrier offset of slope / (2 pi) cycles per sample.
double PhaseSlope(std::span<const double> unwrappedPhase);
// Turns row n by exp(-j slope SymbolDelay(n)).
void RemovePhaseSlope(std::span<Complex> rows, int numSymbols, double slope);

// Unwraps a phase sequence (steps brought into -pi..pi).
std::vector<double> Unwrap(std::span<const double> phase);
// The phase applied to each symbol for a phase-tracking mode: 1 none, 2 each
// symbol's own, 3 the straight-line trend plus a 10-symbol moving average
// of what the trend leaves.
std::vector<double> TrackedPhase(std::span<const double> unwrappedPhase, int mode);

// Multiplies row n by exp(-j phase[n]) / gain[n] (gain may be empty).
void ApplyCorrection(std::span<Complex> rows, std::span<const double> phase, std::span<const double> gain);

}  // namespace emu::dsp::ofdm

#endif
