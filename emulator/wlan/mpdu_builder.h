// Data MPDUs to send as the PSDU of a DUT's packets: a MAC header, a body
// that changes from packet to packet, and a valid FCS (IEEE Std
// 802.11-2016, 9.2.3 and 9.3.2.1), so a multi-packet capture holds distinct
// packets whose CRC a receiver can check.
#ifndef ZREMU_WLAN_MPDU_BUILDER_H
#define ZREMU_WLAN_MPDU_BUILDER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace emu::phy {

using MacAddress = std::array<std::uint8_t, 6>;

enum class MpduBody {
  Random,   // octets of a std::mt19937 seeded with payloadSeed (the same on every platform)
  Counter,  // octets payloadSeed, payloadSeed + 1, ... modulo 256
};

struct MpduConfig {
  std::size_t psduOctets = 1000;     // whole MPDU: 24-octet header, body, 4-octet FCS; 28..4095
  std::uint16_t sequenceNumber = 0;  // 12-bit sequence number (higher bits dropped)
  MpduBody body = MpduBody::Random;
  std::uint32_t payloadSeed = 1;
  MacAddress receiver = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};  // locally administered
  MacAddress transmitter = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
  MacAddress bssid = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
};

constexpr std::size_t kMacHeaderOctets = 24;
constexpr std::size_t kFcsOctets = 4;

// A Data frame (type 2, subtype 0, to and from DS 0) with the FCS appended
// least significant octet first. Throws std::invalid_argument for a length
// outside 28..4095 octets.
std::vector<std::uint8_t> BuildDataMpdu(const MpduConfig& config);

// True when the last four octets are the CRC-32 of the ones before them.
bool FcsValid(std::span<const std::uint8_t> psdu);

}  // namespace emu::phy

#endif
