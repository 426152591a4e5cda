// The bit layer against code that is not ours: tests/data/bluetooth/
// reference_packets.txt holds libbtbb's sync words and its verdict on whole
// BR packets, scapy's LE CRC-24 and an independent LE whitening
// (make_reference.py there).
#include "bluetooth/bt_codes.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "bluetooth/bt_packet.h"
#include "support/test_data.h"

using namespace emu::bt;

namespace {

std::vector<std::vector<std::string>> ReferenceLines(const std::string& kind) {
  std::vector<std::vector<std::string>> out;
  for (const std::string& line : SplitLines(ReadTestData("bluetooth/reference_packets.txt"))) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    if (!fields.empty() && fields[0] == kind) out.push_back(fields);
  }
  return out;
}

std::uint64_t Hex(const std::string& s) { return std::stoull(s, nullptr, 16); }

std::vector<std::uint8_t> HexOctets(const std::string& s) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2) out.push_back(static_cast<std::uint8_t>(Hex(s.substr(i, 2))));
  return out;
}

}  // namespace

TEST(BluetoothCodes, SyncWordsMatchAnIndependentDecoderAndGiveTheirLapBack) {
  const auto lines = ReferenceLines("sync");
  ASSERT_GE(lines.size(), 5U);
  for (const auto& f : lines) {
    const auto lap = static_cast<std::uint32_t>(Hex(f[1]));
    EXPECT_EQ(SyncWord(lap), Hex(f[2])) << "LAP " << f[1];
    EXPECT_EQ(LapOfSyncWord(SyncWord(lap)), static_cast<std::int64_t>(lap));
    // One wrong bit is no longer a codeword.
    EXPECT_EQ(LapOfSyncWord(SyncWord(lap) ^ (1ull << 40)), -1);
  }
}

TEST(BluetoothCodes, AccessCodePreambleAndTrailerAlternateIntoTheSyncWord) {
  for (std::uint32_t lap : {0x000000u, 0x9E8B33u, 0xFFFFFFu}) {
    const Bits ac = AccessCode(lap);
    ASSERT_EQ(ac.size(), 72U);
    for (int k = 0; k < 4; ++k) EXPECT_NE(ac[k], ac[k + 1]) << "preamble bit " << k;
    for (int k = 67; k < 71; ++k) EXPECT_NE(ac[k], ac[k + 1]) << "trailer bit " << k;
  }
}

// Every packet libbtbb accepted (access code, HEC with the UAP, header
// fields, and for DH packets the payload CRC after de-whitening with the
// clock) is what the synthesiser builds from the same settings, bit for bit.
TEST(BluetoothCodes, BrPacketsAreTheOnesAnIndependentDecoderAccepted) {
  const auto lines = ReferenceLines("br");
  ASSERT_GE(lines.size(), 6U);
  for (const auto& f : lines) {
    BrPacketSettings s;
    s.type = FindPacketType(f[1]);
    ASSERT_NE(s.type, nullptr) << f[1];
    s.lap = static_cast<std::uint32_t>(Hex(f[2]));
    s.uap = static_cast<std::uint8_t>(Hex(f[3]));
    s.ltAddr = std::stoi(f[4]);
    s.clock6 = static_cast<unsigned>(std::stoi(f[5]));
    s.pattern = static_cast<Pattern>(std::stoi(f[6]));
    s.payloadLength = std::stoi(f[7]);
    const BrPacket p = BuildBrPacket(s);
    Bits all = p.gfskBits;
    all.insert(all.end(), p.dpskBits.begin(), p.dpskBits.end());
    std::string text;
    for (auto b : all) text.push_back(static_cast<char>('0' + b));
    ASSERT_EQ(f.size(), 14U);
    EXPECT_EQ(text, f[13]) << f[1] << " LAP " << f[2];
    EXPECT_EQ(std::stoi(f[10]), s.type->typeCode);
    EXPECT_EQ(std::stoi(f[11]), s.ltAddr);
  }
}

TEST(BluetoothCodes, LeCrcMatchesScapy) {
  const auto lines = ReferenceLines("lecrc");
  ASSERT_GE(lines.size(), 4U);
  for (const auto& f : lines) {
    const Bits crc = LeCrc(OctetsToBits(HexOctets(f[1])), kLeTestCrcInit);
    EXPECT_EQ(BitsToOctets(crc), HexOctets(f[2])) << f[1].substr(0, 20);
  }
}

TEST(BluetoothCodes, LeWhiteningMatchesTheByteWiseRegister) {
  const auto lines = ReferenceLines("lewhite");
  ASSERT_GE(lines.size(), 3U);
  for (const auto& f : lines) {
    Bits bits = OctetsToBits(HexOctets(f[2]));
    WhitenLe(bits, static_cast<unsigned>(std::stoi(f[1])));
    EXPECT_EQ(BitsToOctets(bits), HexOctets(f[3])) << "channel " << f[1];
  }
}

TEST(BluetoothCodes, Prbs9RepeatsEvery511BitsAndPatternsSendTheirBitsInOrder) {
  const Bits prbs = OctetsToBits(PatternOctets(Pattern::Prbs9, 128));
  for (std::size_t k = 0; k + 511 < prbs.size(); ++k) ASSERT_EQ(prbs[k], prbs[k + 511]) << k;
  int ones = 0;
  for (std::size_t k = 0; k < 511; ++k) ones += prbs[k];
  EXPECT_EQ(ones, 256);  // an m-sequence of degree 9
  const Bits f0 = OctetsToBits(PatternOctets(Pattern::P11110000, 1));
  EXPECT_EQ(f0, (Bits{1, 1, 1, 1, 0, 0, 0, 0}));
  const Bits aa = OctetsToBits(PatternOctets(Pattern::P10101010, 1));
  EXPECT_EQ(aa, (Bits{1, 0, 1, 0, 1, 0, 1, 0}));
}

TEST(BluetoothCodes, LeTestPacketLayout) {
  LePacketSettings s;
  s.pattern = Pattern::P10101010;
  s.payloadLength = 10;
  const LePacket p = BuildLePacket(s);
  ASSERT_EQ(p.bits.size(), static_cast<std::size_t>(8 + 32 + 8 * (2 + 10) + 24));
  EXPECT_EQ(ReadBits(p.bits, 8, 32), kLeTestAccessAddress);
  EXPECT_NE(p.bits[7], p.bits[8]);  // the preamble alternates into the access address
  EXPECT_EQ(p.pdu[0], 2);           // PDU type 2: 10101010
  EXPECT_EQ(p.pdu[1], 10);
  s.twoMbps = true;
  EXPECT_EQ(BuildLePacket(s).pduFirstBit, 48);
  EXPECT_EQ(LeChannelIndex(2402e6), 37);
  EXPECT_EQ(LeChannelIndex(2440e6), 17);
  EXPECT_EQ(LeChannelIndex(2480e6), 39);
  EXPECT_EQ(LeChannelIndex(2441e6), -1);
}
