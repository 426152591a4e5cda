#include "wlan/mpdu_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "phy/worked_example.h"

using emu::phy::BuildDataMpdu;
using emu::phy::FcsValid;
using emu::phy::MpduBody;
using emu::phy::MpduConfig;

TEST(MpduBuilder, HeaderFieldsAndLength) {
  MpduConfig config;
  config.psduOctets = 100;
  config.sequenceNumber = 0x1ABC;  // 13 bits: the top one is dropped
  config.body = MpduBody::Counter;
  config.payloadSeed = 250;
  const auto mpdu = BuildDataMpdu(config);
  ASSERT_EQ(mpdu.size(), 100U);
  // Frame Control of a Data frame: type 10 in bits 2-3 of the first octet.
  EXPECT_EQ(mpdu[0], 0x08);
  EXPECT_EQ(mpdu[1], 0x00);
  EXPECT_EQ(std::vector<std::uint8_t>(mpdu.begin() + 4, mpdu.begin() + 10),
            std::vector<std::uint8_t>(config.receiver.begin(), config.receiver.end()));
  EXPECT_EQ(std::vector<std::uint8_t>(mpdu.begin() + 10, mpdu.begin() + 16),
            std::vector<std::uint8_t>(config.transmitter.begin(), config.transmitter.end()));
  // Sequence number 0xABC above fragment number 0, least significant octet first.
  EXPECT_EQ(mpdu[22], 0xC0);
  EXPECT_EQ(mpdu[23], 0xAB);
  // The counter body wraps modulo 256.
  EXPECT_EQ(mpdu[24], 250);
  EXPECT_EQ(mpdu[29], 255);
  EXPECT_EQ(mpdu[30], 0);
  EXPECT_TRUE(FcsValid(mpdu));
}

TEST(MpduBuilder, PacketsDifferAndEveryOneCarriesAValidFcs) {
  MpduConfig config;
  config.psduOctets = 1500;
  std::vector<std::vector<std::uint8_t>> seen;
  for (std::uint16_t n = 0; n < 8; ++n) {
    config.sequenceNumber = n;
    config.payloadSeed = 1000 + n;
    const auto mpdu = BuildDataMpdu(config);
    EXPECT_TRUE(FcsValid(mpdu)) << n;
    for (const auto& earlier : seen) EXPECT_NE(mpdu, earlier) << n;
    seen.push_back(mpdu);
  }
  // The same settings give the same packet.
  EXPECT_EQ(BuildDataMpdu(config), seen.back());
}

TEST(MpduBuilder, FcsCheckCatchesCorruption) {
  auto mpdu = BuildDataMpdu(MpduConfig{});
  ASSERT_TRUE(FcsValid(mpdu));
  for (std::size_t at : {std::size_t{0}, std::size_t{500}, mpdu.size() - 1}) {
    auto bad = mpdu;
    bad[at] ^= 0x10;
    EXPECT_FALSE(FcsValid(bad)) << at;
  }
  EXPECT_FALSE(FcsValid(std::vector<std::uint8_t>{0x00, 0x00, 0x00}));
  // The worked example prints an FCS that is not its CRC-32; the CRC-32 of
  // its first 96 octets is 67 33 21 b6.
  auto example = worked_example::Octets("psdu.hex");
  ASSERT_EQ(example.size(), 100U);
  EXPECT_FALSE(FcsValid(example));
  example[96] = 0x67, example[97] = 0x33, example[98] = 0x21, example[99] = 0xb6;
  EXPECT_TRUE(FcsValid(example));
}

TEST(MpduBuilder, RefusesLengthsWithoutRoomOrBeyondTheLengthField) {
  for (std::size_t octets : {0U, 27U, 4096U}) {
    MpduConfig config;
    config.psduOctets = octets;
    EXPECT_THROW(BuildDataMpdu(config), std::invalid_argument) << octets;
  }
  for (std::size_t octets : {28U, 4095U}) {
    MpduConfig config;
    config.psduOctets = octets;
    EXPECT_EQ(BuildDataMpdu(config).size(), octets);
  }
}
