// Frequency-domain OFDM symbols and their time-domain fields at 20 MS/s
// (IEEE Std 802.11-2016, 17.3.2.5 and 17.3.5.10).
#ifndef ZREMU_WLAN_OFDM_OFDM_SYMBOL_H
#define ZREMU_WLAN_OFDM_OFDM_SYMBOL_H

#include <array>
#include <complex>
#include <span>
#include <vector>

namespace emu::phy::ofdm {

// 64 IFFT inputs in FFT order: bin 0 is DC, bin k subcarrier +k, bin 64 + k
// subcarrier k < 0.
using FrequencySymbol = std::array<std::complex<double>, 64>;
using Samples = std::vector<std::complex<double>>;

// One OFDM symbol (SIGNAL or DATA) from its 48 data-subcarrier values in
// mapper order and its pilot polarity p_n: data on kDataSubcarriers, pilots
// P_k * p_n on kPilotSubcarriers, DC and the edges empty (equation 17-23).
FrequencySymbol AssembleSymbol(std::span<const std::complex<double>> dataPoints, int pilotPolarity);

// A field of `length` samples that repeats the inverse transform of `bins`
// (scaled by 1/64) cyclically, starting `guard` samples before the period's
// start (the guard interval is its last `guard` samples), and appends it to
// `packet`. With windowing the field is one sample longer: its first and last
// samples are halved and the first one overlaps (is added to) the last sample
// already in the packet: the window function w_T(t) of 17.3.2.5 with a
// transition time T_TR of 100 ns (one sample at 20 MS/s), as
// the standard's worked example applies it.
void AppendField(Samples& packet, const FrequencySymbol& bins, int guard, int length, bool windowing);

// Short and long training tones in FFT order (equations 17-6 and 17-8).
FrequencySymbol ShortTrainingSymbol();
FrequencySymbol LongTrainingSymbol();

}  // namespace emu::phy::ofdm

#endif
