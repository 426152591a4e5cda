// BR/EDR ACL packets (Vol 2 Part B 6.4 and 6.5) and LE test packets (Vol 6
// Part B 2.1, Vol 6 Part F 4.1).
#include "bluetooth/bt_packet.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace emu::bt {
namespace {

const std::vector<PacketType> kTypes = {
    // BR: DH1 type 4, DH3 11, DH5 15 (Table 6.2); payload header 1 octet for DH1.
    {"DH1", Family::BrEdr, Modulation::Gfsk, 4, 1, 27, 1, 1e6},
    {"DH3", Family::BrEdr, Modulation::Gfsk, 11, 3, 183, 1, 1e6},
    {"DH5", Family::BrEdr, Modulation::Gfsk, 15, 5, 339, 1, 1e6},
    // EDR (ptt = 1): 2-DH1 4, 2-DH3 10, 2-DH5 14, 3-DH1 8, 3-DH3 11, 3-DH5 15.
    {"2-DH1", Family::BrEdr, Modulation::Dqpsk, 4, 1, 54, 2, 1e6},
    {"2-DH3", Family::BrEdr, Modulation::Dqpsk, 10, 3, 367, 2, 1e6},
    {"2-DH5", Family::BrEdr, Modulation::Dqpsk, 14, 5, 679, 2, 1e6},
    {"3-DH1", Family::BrEdr, Modulation::Dpsk8, 8, 1, 83, 3, 1e6},
    {"3-DH3", Family::BrEdr, Modulation::Dpsk8, 11, 3, 552, 3, 1e6},
    {"3-DH5", Family::BrEdr, Modulation::Dpsk8, 15, 5, 1021, 3, 1e6},
    {"LE1M", Family::Le, Modulation::Gfsk, 0, 0, 255, 1, 1e6},
    {"LE2M", Family::Le, Modulation::Gfsk, 0, 0, 255, 1, 2e6},
};

}  // namespace

const std::vector<PacketType>& PacketTypes() { return kTypes; }

const PacketType* FindPacketType(std::string_view name) {
  for (const PacketType& t : kTypes) {
    if (name == t.name) return &t;
  }
  return nullptr;
}

Bits BrHeaderBits(const BrPacketSettings& s, int typeCode) {
  Bits header;
  AppendBits(header, static_cast<unsigned>(s.ltAddr) & 7u, 3);
  AppendBits(header, static_cast<unsigned>(typeCode) & 15u, 4);
  AppendBits(header, 1, 1);  // FLOW: go
  AppendBits(header, 0, 1);  // ARQN
  AppendBits(header, 0, 1);  // SEQN
  const Bits hec = HeaderErrorCheck(header, s.uap);
  header.insert(header.end(), hec.begin(), hec.end());
  return header;
}

BrPacket BuildBrPacket(const BrPacketSettings& s) {
  const PacketType* type = s.type;
  if (type == nullptr || type->family != Family::BrEdr) throw std::invalid_argument("not a BR/EDR packet type");
  const int length = s.payloadLength < 0 ? type->maxPayload : s.payloadLength;
  if (length > type->maxPayload) {
    throw std::invalid_argument(std::string(type->name) + " carries at most " + std::to_string(type->maxPayload) +
                                " octets");
  }
  BrPacket packet;
  packet.body = PatternOctets(s.pattern, static_cast<std::size_t>(length));
  // Payload header (Vol 2 Part B 6.6.2): LLID 2 (start of an L2CAP
  // message), FLOW 1, LENGTH; 5 bits of length in one octet for DH1, 10
  // bits and 3 unused in two octets for the multi-slot and EDR types.
  Bits payload;
  AppendBits(payload, 2, 2);
  AppendBits(payload, 1, 1);
  if (type->maxPayload <= 31) {
    AppendBits(payload, static_cast<unsigned>(length), 5);
  } else {
    AppendBits(payload, static_cast<unsigned>(length), 10);
    AppendBits(payload, 0, 3);
  }
  const Bits body = OctetsToBits(packet.body);
  payload.insert(payload.end(), body.begin(), body.end());
  const Bits crc = PayloadCrc(payload, s.uap);
  payload.insert(payload.end(), crc.begin(), crc.end());

  Bits header = BrHeaderBits(s, type->typeCode);
  // Whitening runs over the header and then the payload (Vol 2 Part B 7.2).
  Bits whitened = header;
  whitened.insert(whitened.end(), payload.begin(), payload.end());
  if (s.whitening) WhitenBr(whitened, s.clock6);
  header.assign(whitened.begin(), whitened.begin() + 18);
  payload.assign(whitened.begin() + 18, whitened.end());

  packet.gfskBits = AccessCode(s.lap);
  const Bits coded = Repeat3(header);  // the header's FEC 1/3
  packet.gfskBits.insert(packet.gfskBits.end(), coded.begin(), coded.end());
  if (type->payloadModulation == Modulation::Gfsk) {
    packet.gfskBits.insert(packet.gfskBits.end(), payload.begin(), payload.end());
  } else {
    packet.dpskBits = std::move(payload);
  }
  return packet;
}

int LeTestPduType(Pattern pattern) {
  switch (pattern) {
    case Pattern::Prbs9: return 0;
    case Pattern::P11110000: return 1;
    case Pattern::P10101010: return 2;
    case Pattern::AllOnes: return 4;
    case Pattern::AllZeros: return 5;
    case Pattern::P00001111: return 6;
    case Pattern::P01010101: return 7;
  }
  return 0;
}

LePacket BuildLePacket(const LePacketSettings& s) {
  if (s.payloadLength < 0 || s.payloadLength > 255) throw std::invalid_argument("LE payload is 0 to 255 octets");
  LePacket packet;
  packet.pdu.push_back(static_cast<std::uint8_t>(LeTestPduType(s.pattern)));
  packet.pdu.push_back(static_cast<std::uint8_t>(s.payloadLength));
  const auto payload = PatternOctets(s.pattern, static_cast<std::size_t>(s.payloadLength));
  packet.pdu.insert(packet.pdu.end(), payload.begin(), payload.end());
  // Preamble: alternating, its last bit the opposite of the access
  // address's first; 8 bits on LE 1M, 16 on LE 2M (Vol 6 Part B 2.1.1).
  const int preambleBits = s.twoMbps ? 16 : 8;
  const unsigned first = s.accessAddress & 1u;
  for (int k = 0; k < preambleBits; ++k) {
    packet.bits.push_back(static_cast<std::uint8_t>((first ^ 1u ^ static_cast<unsigned>((preambleBits - 1 - k) & 1))));
  }
  AppendBits(packet.bits, s.accessAddress, 32);
  packet.pduFirstBit = static_cast<int>(packet.bits.size());
  Bits pduBits = OctetsToBits(packet.pdu);
  const Bits crc = LeCrc(pduBits, s.crcInit);
  pduBits.insert(pduBits.end(), crc.begin(), crc.end());
  if (s.whitening) WhitenLe(pduBits, static_cast<unsigned>(s.channelIndex));
  packet.bits.insert(packet.bits.end(), pduBits.begin(), pduBits.end());
  return packet;
}

int LeChannelIndex(double rfHz) {
  const double k = (rfHz - 2402e6) / 2e6;
  const long rf = std::lround(k);
  if (std::fabs(k - static_cast<double>(rf)) > 0.25 || rf < 0 || rf > 39) return -1;
  if (rf == 0) return 37;
  if (rf == 12) return 38;
  if (rf == 39) return 39;
  return static_cast<int>(rf < 12 ? rf - 1 : rf - 2);
}

}  // namespace emu::bt
