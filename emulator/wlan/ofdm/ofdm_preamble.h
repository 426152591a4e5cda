// Acquisition of the legacy preamble (IEEE Std 802.11-2016, 17.3.3) that
// 802.11a/g packets and the mixed-format packets of later amendments begin
// with: ten 16-sample short training periods (8 us), then the long
// training's 32-sample guard and two 64-sample symbols (8 us).
//
// A burst is taken as a packet only when its preamble is whole: the short
// training starts on the burst's rising edge, the long training lies where
// the short training puts it and matches the known symbol in both of its
// periods, and the first short training period holds the packet's power.
// Otherwise the burst is refused, with a reason a test engineer can act on.
#ifndef ZREMU_WLAN_OFDM_OFDM_PREAMBLE_H
#define ZREMU_WLAN_OFDM_OFDM_PREAMBLE_H

#include <cstddef>
#include <span>

#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

// The texts of the refusals (after "not an OFDM packet: " for kNoPacket).
inline constexpr const char* kNotOfdmText = "not an OFDM packet";
inline constexpr const char* kBeginsInsideText = "the capture begins inside the packet";

// Samples from the first short training sample to the first long training
// symbol T1 (17.3.3: 160 short, then the 32-sample guard).
inline constexpr std::size_t kShortToLong = 192;

// Samples the search reads from the plateau's start: the long training is
// sought up to 240 samples in, then its two symbols and SIGNAL follow.
inline constexpr std::size_t kPreambleSearch = 240 + 2 * phy::kFftSize + phy::kSymbolLength;

struct Preamble {
  std::size_t shortTraining = 0;  // where the short training's plateau begins
  std::size_t longTraining = 0;   // first sample of T1
  double coarseOffset = 0.0;      // cycles per sample, from the short training
};

// Finds the preamble of the burst whose rising edge is at x[edge] (x at
// 20 MS/s) and removes the coarse frequency offset from x[0 .. preambleEnd)
// (preambleEnd = shortTraining + kPreambleSearch, every sample the search
// reads), zero phase at x[0]. Throws AnalysisFailure:
//  - kNoPacket "not an OFDM packet: ..." when the burst has no short
//    training on its rising edge or no long training after it;
//  - kPacketCutOff "the capture begins inside the packet ..." when the
//    training is there but its start is missing;
//  - kPacketCutOff "the capture ends inside the preamble" (endText) when x
//    ends before the preamble and SIGNAL.
Preamble AcquirePreamble(std::span<Complex> x, std::size_t edge, const char* endText);

}  // namespace emu::dsp::ofdm

#endif
