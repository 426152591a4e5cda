// The SIGNAL field (17.3.4): one BPSK rate-1/2 symbol carrying RATE, LENGTH,
// an even parity bit and six tail bits.
#ifndef ZREMU_WLAN_OFDM_LEGACY_SIGNAL_FIELD_H
#define ZREMU_WLAN_OFDM_LEGACY_SIGNAL_FIELD_H

#include <array>
#include <cstdint>
#include <span>

#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

inline constexpr int kSignalBits = 24;

struct SignalField {
  std::array<std::uint8_t, kSignalBits> bits{};  // transmission order: R1..R4, reserved, LENGTH (LSB first), parity, tail
  const phy::RateParams* rate = nullptr;
  int lengthOctets = 0;
  int numDataSymbols = 0;  // N_SYM = ceil((16 + 8 LENGTH + 6) / N_DBPS), equation 17-11
};

// Decodes the 48 soft bits of the SIGNAL symbol (in subcarrier order, before
// deinterleaving). Throws AnalysisFailure (kBadSignalField) when the parity
// fails, the reserved bit is set, RATE names no rate, LENGTH is 0 or the tail
// is not zero.
SignalField DecodeSignalField(std::span<const float, phy::kNumDataSubcarriers> soft);

}  // namespace emu::dsp::ofdm

#endif
