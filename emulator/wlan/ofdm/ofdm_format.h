// Which format a packet with a legacy preamble is (IEEE Std 802.11-2016,
// 19.3.9.4.3 and 21.3.8.3.3): an HT-mixed packet follows L-SIG with the two
// HT-SIG symbols, BPSK rotated by 90 degrees (QBPSK: the data subcarriers'
// energy on the quadrature axis); a VHT packet follows it with VHT-SIG-A,
// whose first symbol is BPSK and second QBPSK; an 802.11a/g packet's DATA
// symbols after a SIGNAL at 6 Mbit/s are BPSK. L-SIG of a mixed-format
// packet always says 6 Mbit/s, so other rates need no look.
#ifndef ZREMU_WLAN_OFDM_OFDM_FORMAT_H
#define ZREMU_WLAN_OFDM_OFDM_FORMAT_H

#include <span>

#include "wlan/ofdm/ofdm_channel.h"

namespace emu::dsp::ofdm {

enum class PacketFormat { kLegacy, kHtMixed, kVht };

// The format from the two symbols after L-SIG: `first` and `second` are
// their 64 FFT bins divided by the channel estimate. Each symbol's common
// phase is taken from its pilots (polarity p_1 and p_2, which the HT-SIG and
// VHT-SIG-A symbols keep unrotated) before its data subcarriers' energies
// on the two axes are compared: a symbol counts as QBPSK when the quadrature
// axis holds more than twice the in-phase energy, as BPSK when the reverse
// holds. QPSK and QAM symbols hold about equal energy on both.
PacketFormat DetectFormat(std::span<const Complex, phy::kFftSize> first,
                          std::span<const Complex, phy::kFftSize> second, const ChannelEstimate& channel);

}  // namespace emu::dsp::ofdm

#endif
