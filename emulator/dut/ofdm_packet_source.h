// The packets an 802.11a/g DUT sends: a PSDU per packet number, as a device
// that keeps transmitting new frames, synthesised at 20 MS/s and brought to
// the tester's 80 MS/s.
#ifndef ZREMU_DUT_OFDM_PACKET_SOURCE_H
#define ZREMU_DUT_OFDM_PACKET_SOURCE_H

#include <complex>
#include <cstdint>
#include <vector>

namespace emu {

struct OfdmPacketSettings {
  int rateMbps = 54;
  int psduLength = 100;               // octets, FCS included
  std::vector<std::uint8_t> givenPsdu;  // sent in every packet when not empty
  bool counterPayload = false;        // else random octets
  int scramblerSeed = 0x5D;           // 1..127, or 0 for a new state per packet
  std::uint64_t seed = 1;
};

// Smallest generated PSDU: a MAC header and the FCS.
inline constexpr int kMinGeneratedPsdu = 28;

// The PSDU of packet `packetNumber`: the given one, or a Data MPDU whose
// sequence number is the packet number (modulo 4096) and whose body is
// random or counts up from the packet number, with its FCS.
std::vector<std::uint8_t> PacketPsdu(const OfdmPacketSettings& settings, std::uint64_t packetNumber);

// Scrambler state of packet `packetNumber` (1..127).
int PacketScramblerSeed(const OfdmPacketSettings& settings, std::uint64_t packetNumber);

// The packet at 80 MS/s, unscaled; its timing is that of the 20 MS/s
// packet (sample 0 of both at the same instant).
std::vector<std::complex<double>> PacketSamples(const OfdmPacketSettings& settings, std::uint64_t packetNumber);

}  // namespace emu

#endif
