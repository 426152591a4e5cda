// The transmitter's phase noise as a packet shows it (rmsPhaseNoise).
//
// What is measured. Each DATA symbol's common phase error is the phase
// noise averaged over the symbol's FFT window (3.2 us), once every 4 us. The
// straight-line fit over the packet takes out a phase and a frequency offset
// (the carrier's), and the window's average passes little above the symbol
// rate's half: the RMS about that line is the phase noise between about
// 1 / (the DATA field's duration) and 125 kHz. Faster phase noise turns the
// subcarriers of one symbol against each other (inter-carrier
// interference) and shows in the EVM instead; slower is a frequency error.
//
// Estimation noise. The common phase of symbol n is the angle of
// sum_k |H_k|^2 Y_kn X_kn* over the subcarriers that have a reference X (the
// sent points; the pilots alone are four, all 52 give 13 times less noise).
// White noise of power sigma^2 per subcarrier moves it by a variance
//   sigma^2 / (2 sum_k |H_k|^2 |X_kn|^2),
// and the channel estimate's error (variance sigma^2 / (4 |H_k|^2) in phase
// per subcarrier, the same in every symbol) by as much as the symbols'
// weights a_kn = |H_k|^2 |X_kn|^2 / sum_j |H_j|^2 |X_jn|^2 vary along the
// packet (nothing for BPSK and QPSK, whose points all have one power). Both
// add to the square of what the line leaves; their expected sum, with
// sigma^2 measured from the same packet (each subcarrier's error about its
// own mean over the packet, so the estimate's error is not counted as
// noise), is taken away, and a result that would be negative reads 0.
#ifndef ZREMU_WLAN_OFDM_OFDM_PHASE_NOISE_H
#define ZREMU_WLAN_OFDM_OFDM_PHASE_NOISE_H

#include <span>

#include "wlan/ofdm/ofdm_channel.h"
#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

// RMS phase noise, radians, of `rows` (numSymbols rows of 64 bins, FFT
// order, equalised by `channel`, the clock drift taken out, no common phase
// correction) against `reference` (the sent points, zero where a subcarrier
// has none). 0 for fewer than three symbols. `common` and `weight`, when
// not empty, are what ClockDriftAgainstReference gave for the same rows
// and reference (each symbol's sum_k |H_k|^2 Y_kn X_kn* and
// sum_k |H_k|^2 |X_kn|^2); otherwise they are computed here.
double RmsPhaseNoise(std::span<const Complex> rows, std::span<const Complex> reference,
                     const ChannelEstimate& channel, int numSymbols, std::span<const Complex> common = {},
                     std::span<const double> weight = {});

}  // namespace emu::dsp::ofdm

#endif
