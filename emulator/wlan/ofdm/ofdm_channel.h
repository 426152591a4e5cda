// Channel estimation on the long training (17.3.3, equation 17-8): the two
// 64-sample long symbols are transformed and averaged, and each occupied bin
// divided by its known value L_k = +-1. Averaging the two symbols halves the
// noise power of the estimate against a single symbol.
#ifndef ZREMU_WLAN_OFDM_OFDM_CHANNEL_H
#define ZREMU_WLAN_OFDM_OFDM_CHANNEL_H

#include <array>
#include <span>

#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

// Per FFT bin (FFT order); zero at the unused bins.
struct ChannelEstimate {
  std::array<Complex, phy::kFftSize> h{};        // estimate H_k
  std::array<Complex, phy::kFftSize> inverse{};  // 1 / H_k where H_k is not zero
  // Bin 0 of the averaged long training: the carrier leakage (DC) of the
  // transmitter in the same units as H_k, since the standard puts nothing
  // on subcarrier 0 (L_0 = 0).
  Complex dcBin = 0.0;
  // Samples the FFT windows start before the end of each guard interval (the
  // long training's symbols cut the same way): kTimingBackoff, or where
  // PlaceFftWindow puts them.
  int backoff = kTimingBackoff;
};

// The estimate from the FFTs (unscaled forward transforms) of the two long
// training symbols. Throws AnalysisFailure (kNoPacket) when an occupied bin
// is exactly zero (no usable signal).
ChannelEstimate EstimateChannel(std::span<const Complex, phy::kFftSize> firstLong,
                                std::span<const Complex, phy::kFftSize> secondLong);

// Decision-directed refinement over the packet: `equalised` holds, for
// numSymbols symbols of 64 bins, what was received divided by the current
// estimate, and `decided` the constellation points taken for them (pilots
// known, data sliced). Each bin's estimate is scaled by the least-squares
// gain sum(Z X*) / sum(|X|^2) over the packet, counting the two long training
// symbols (Z = X = 1 against the current estimate) with the rest, so the
// estimation noise falls from 1/2 to about 1/(numSymbols + 2) of the noise
// power. Returns the factor each bin's estimate was multiplied by.
std::array<Complex, phy::kFftSize> RefineChannel(ChannelEstimate& estimate,
                                                 std::span<const Complex> equalised,
                                                 std::span<const Complex> decided, int numSymbols);

// Where the FFT windows are best placed for this channel (IEEE Std
// 802.11-2016, 17.3.2.4: the guard interval absorbs the channel's echoes):
// the estimate, made with windows `estimate.backoff` samples early, is
// taken to the channel impulse response by an inverse FFT. When its taps
// within 20 dB of the strongest span delays from -8 to 8 samples of the
// symbol timing, the windows stay kTimingBackoff early; otherwise the
// backoff b in 0..16 is returned whose window [-b, 16 - b] of delays is
// centred on their span. Echoes inside the guard then add to the symbol
// instead of leaking the next one into it.
int PlaceFftWindow(const ChannelEstimate& estimate);

// The estimate as reported (hhEst): H_k / 64 with the linear phase of the
// early FFT window (its backoff) taken out, so that the sum of |H_k|^2
// over the subcarriers is the power of the long training in mW and bin 0
// holds the carrier leakage on the same scale.
std::array<Complex, phy::kFftSize> ReportedChannel(const ChannelEstimate& estimate);

}  // namespace emu::dsp::ofdm

#endif
