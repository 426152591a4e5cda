// Bluetooth packets as bits: the BR/EDR ACL packets the RF tests use (DH1,
// DH3, DH5 and the EDR 2-DHx, 3-DHx) and LE uncoded packets (1M, 2M), with
// the test payload patterns.
#ifndef ZREMU_BLUETOOTH_BT_PACKET_H
#define ZREMU_BLUETOOTH_BT_PACKET_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "bluetooth/bt_codes.h"

namespace emu::bt {

enum class Modulation { Gfsk, Dqpsk, Dpsk8 };
enum class Family { BrEdr, Le };

struct PacketType {
  const char* name;       // "DH1", "2-DH5", "LE1M", ...
  Family family;
  Modulation payloadModulation;
  int typeCode;           // TYPE field of the BR/EDR header (Vol 2 Part B 6.5)
  int slots;
  int maxPayload;         // octets of user payload (Vol 2 Part B 6.5.4, Table 6.10)
  int bitsPerSymbol;      // of the payload
  double symbolRateHz;    // 1e6, or 2e6 for LE 2M
};

// The packet types; null for an unknown name.
const PacketType* FindPacketType(std::string_view name);
const std::vector<PacketType>& PacketTypes();

struct BrPacketSettings {
  const PacketType* type = nullptr;
  std::uint32_t lap = 0x9E8B33;  // the LAP of the general inquiry access code
  std::uint8_t uap = 0x47;
  int ltAddr = 1;
  unsigned clock6 = 0;           // CLK6..1 for the whitening
  bool whitening = true;
  Pattern pattern = Pattern::Prbs9;
  int payloadLength = -1;        // octets, -1: the type's maximum
};

// A BR/EDR packet: GFSK bits (access code, header and, for BR, the payload)
// and, for EDR, the payload bits after whitening that the DPSK symbols
// carry (the payload header, body and CRC; the guard, sync sequence and
// trailer are the modulator's).
struct BrPacket {
  Bits gfskBits;
  Bits dpskBits;
  std::vector<std::uint8_t> body;  // payload octets before coding
  int headerFirstBit = 72;         // index of the header in gfskBits
};
BrPacket BuildBrPacket(const BrPacketSettings& settings);

// The 18 header bits (10 and the HEC, air order) of settings' packet.
Bits BrHeaderBits(const BrPacketSettings& settings, int typeCode);

// Access address of the LE direct test mode (Vol 6 Part F 4.1.1) and of
// the advertising channels (Vol 6 Part B 2.1.2).
inline constexpr std::uint32_t kLeTestAccessAddress = 0x71764129;
inline constexpr std::uint32_t kLeAdvertisingAccessAddress = 0x8E89BED6;
inline constexpr std::uint32_t kLeTestCrcInit = 0x555555;

struct LePacketSettings {
  bool twoMbps = false;
  std::uint32_t accessAddress = kLeTestAccessAddress;
  std::uint32_t crcInit = kLeTestCrcInit;
  int channelIndex = 19;    // for the whitening (19 is 2440 MHz)
  bool whitening = false;   // direct test mode packets are not whitened
  Pattern pattern = Pattern::Prbs9;
  int payloadLength = 37;   // octets, 0..255
};

// A test-mode LE packet: preamble, access address, PDU (a 2-octet header:
// PDU type from the pattern, then the length; the payload) and CRC.
struct LePacket {
  Bits bits;
  std::vector<std::uint8_t> pdu;  // header and payload octets
  int pduFirstBit = 40;           // 48 for LE 2M
};
LePacket BuildLePacket(const LePacketSettings& settings);

// Direct test mode PDU type of a payload pattern (Vol 6 Part F 4.1.5): 0
// PRBS9, 1 11110000, 2 10101010, 4 all ones, 5 all zeros, 6 00001111, 7
// 01010101.
int LeTestPduType(Pattern pattern);

// LE channel index of an RF frequency (2402 + 2k MHz), or -1 (Vol 6 Part B 1.4.1).
int LeChannelIndex(double rfHz);

}  // namespace emu::bt

#endif
