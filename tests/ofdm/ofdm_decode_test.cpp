// The receiver's DATA-field stages against the transmitter (which the
// worked example of IEEE 802.11 checks bit by bit): what the decoder hands
// on, re-encoded or descrambled, is what was sent.
#include "wlan/ofdm/ofdm_decode.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "wlan/ofdm/legacy_tx.h"

namespace {

namespace phy = emu::phy::ofdm;
namespace rx = emu::dsp::ofdm;

// Every rate, with a PSDU whose last 4 octets are its CRC-32 (so the frame
// check passes) and a seed drawn per rate.
phy::TxPacket PacketAt(const phy::RateParams& rate, std::mt19937& rng, std::uint8_t* seed = nullptr) {
  phy::TxConfig config;
  config.rateMbps = rate.rateMbps;
  config.psdu.resize(97);
  for (std::size_t i = 0; i + 4 < config.psdu.size(); ++i) config.psdu[i] = static_cast<std::uint8_t>(rng());
  const std::uint32_t fcs = phy::Crc32(std::span(config.psdu).first(config.psdu.size() - 4));
  for (std::size_t i = 0; i < 4; ++i) config.psdu[config.psdu.size() - 4 + i] = static_cast<std::uint8_t>(fcs >> (8 * i));
  config.scramblerSeed = static_cast<std::uint8_t>(1 + rng() % 127);
  if (seed != nullptr) *seed = config.scramblerSeed;
  return phy::Transmit(config);
}

// The scrambled DATA bits (what a Viterbi decoder returns) re-encoded give
// the transmitter's DATA symbols, pilots included, value for value.
TEST(OfdmDecode, ReencodingGivesTheTransmittedSymbols) {
  std::mt19937 rng(31);
  for (const phy::RateParams& rate : phy::kRates) {
    SCOPED_TRACE(std::to_string(rate.rateMbps) + " Mbit/s");
    const phy::TxPacket p = PacketAt(rate, rng);
    const std::vector<rx::Complex> rows = rx::ReencodeData(p.scrambledBits, rate, p.numDataSymbols);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(p.numDataSymbols) * phy::kFftSize);
    for (int n = 0; n < p.numDataSymbols; ++n) {
      const phy::FrequencySymbol& sent = p.symbols[static_cast<std::size_t>(n) + 1];
      for (std::size_t b = 0; b < phy::kFftSize; ++b)
        ASSERT_EQ(rows[static_cast<std::size_t>(n) * phy::kFftSize + b], sent[b]) << "symbol " << n << ", bin " << b;
    }
  }
}

// Descrambling the scrambled bits recovers the seed, the zero SERVICE bits,
// the PSDU octets and bits, and a frame check that passes; one flipped PSDU
// bit fails it.
TEST(OfdmDecode, DescramblingRecoversThePsdu) {
  std::mt19937 rng(32);
  for (const phy::RateParams& rate : phy::kRates) {
    SCOPED_TRACE(std::to_string(rate.rateMbps) + " Mbit/s");
    std::uint8_t seed = 0;
    phy::TxPacket p = PacketAt(rate, rng, &seed);
    const rx::DataField field = rx::DescrambleData(p.scrambledBits, 97);
    EXPECT_EQ(field.scramblerState, seed);
    EXPECT_EQ(field.service, std::vector<std::uint8_t>(16, 0));
    EXPECT_EQ(field.psduBits, std::vector<std::uint8_t>(p.dataBits.begin() + 16, p.dataBits.begin() + 16 + 8 * 97));
    std::vector<std::uint8_t> octets(97, 0);
    for (std::size_t i = 0; i < octets.size(); ++i)
      for (std::size_t b = 0; b < 8; ++b) octets[i] |= static_cast<std::uint8_t>(p.dataBits[16 + 8 * i + b] << b);
    EXPECT_EQ(field.octets, octets);
    EXPECT_TRUE(field.fcsOk);
    p.scrambledBits[16 + 8 * 40 + 3] ^= 1U;
    EXPECT_FALSE(rx::DescrambleData(p.scrambledBits, 97).fcsOk);
  }
}

}  // namespace
