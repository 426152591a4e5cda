#include "wlan/ofdm/legacy_tx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <string>

#include "phy/worked_example.h"

namespace ofdm = emu::phy::ofdm;

namespace {

// The example's tables are rounded to 3 decimals.
constexpr double kTolerance = 0.001;

template <typename Table>
void ExpectSamplesNear(const Table& actual, const std::vector<std::complex<double>>& expected, std::size_t offset,
                       const std::string& what) {
  ASSERT_FALSE(expected.empty()) << what << ": reference table missing";
  ASSERT_GE(actual.size(), offset + expected.size()) << what;
  int bad = 0;
  double worst = 0;
  for (std::size_t n = 0; n < expected.size() && bad < 5; ++n) {
    const std::complex<double> a = actual[offset + n];
    const double deviation = std::max(std::abs(a.real() - expected[n].real()), std::abs(a.imag() - expected[n].imag()));
    worst = std::max(worst, deviation);
    if (deviation > kTolerance) {
      ADD_FAILURE() << what << " sample " << n << ": " << a << " expected " << expected[n];
      ++bad;
    }
  }
  std::printf("%s: %zu values, largest deviation per component %.6f\n", what.c_str(), expected.size(), worst);
}

std::vector<std::uint8_t> Slice(const std::vector<std::uint8_t>& bits, std::size_t first, std::size_t count) {
  if (first + count > bits.size()) return {};
  return {bits.begin() + static_cast<std::ptrdiff_t>(first), bits.begin() + static_cast<std::ptrdiff_t>(first + count)};
}

std::vector<std::uint8_t> RandomPsdu(std::size_t octets, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> psdu(octets);
  for (auto& o : psdu) o = static_cast<std::uint8_t>(rng() & 0xFF);
  return psdu;
}

class WorkedExample : public testing::Test {
 protected:
  void SetUp() override {
    ofdm::TxConfig config;
    config.rateMbps = worked_example::kRateMbps;
    config.psdu = worked_example::Octets("psdu.hex");
    config.scramblerSeed = worked_example::kSeed;
    ASSERT_EQ(config.psdu.size(), 100U);
    packet_ = ofdm::Transmit(config);
  }
  ofdm::TxPacket packet_;
};

}  // namespace

TEST_F(WorkedExample, BitTablesMatch) {
  EXPECT_EQ(packet_.signalBits, worked_example::Bits("signal_bits.hex"));
  EXPECT_EQ(packet_.numDataSymbols, 6);
  ASSERT_EQ(packet_.dataBits.size(), 6U * 144U);
  const std::size_t last = packet_.dataBits.size() - 144;
  EXPECT_EQ(Slice(packet_.dataBits, 0, 144), worked_example::Bits("data_bits_first144.hex"));
  EXPECT_EQ(Slice(packet_.dataBits, last, 144), worked_example::Bits("data_bits_last144.hex"));
  EXPECT_EQ(Slice(packet_.scrambledBits, 0, 144), worked_example::Bits("data_scrambled_first144.hex"));
  EXPECT_EQ(Slice(packet_.scrambledBits, last, 144), worked_example::Bits("data_scrambled_last144.hex"));
  EXPECT_EQ(Slice(packet_.codedBits, 0, 192), worked_example::Bits("data_sym1_coded.hex"));
  EXPECT_EQ(Slice(packet_.interleavedBits, 0, 192), worked_example::Bits("data_sym1_interleaved.hex"));
}

TEST_F(WorkedExample, FrequencyDomainSymbolsMatch) {
  ASSERT_EQ(packet_.symbols.size(), 7U);
  ExpectSamplesNear(packet_.symbols[0], worked_example::Samples("signal_freq.txt"), 0, "SIGNAL");
  ExpectSamplesNear(packet_.symbols[1], worked_example::Samples("data_sym1_freq.txt"), 0, "DATA 1");
}

TEST_F(WorkedExample, TimeDomainFieldsMatch) {
  ofdm::Samples shortPeriod, shortField, longField, signal;
  ofdm::AppendField(shortPeriod, ofdm::ShortTrainingSymbol(), 0, 64, false);
  ofdm::AppendField(shortField, ofdm::ShortTrainingSymbol(), 0, 160, true);
  ofdm::AppendField(longField, ofdm::LongTrainingSymbol(), 32, 160, true);
  ofdm::AppendField(signal, packet_.symbols[0], 16, 80, true);
  ExpectSamplesNear(shortPeriod, worked_example::Samples("short_training_one_period.txt"), 0, "short period");
  ExpectSamplesNear(shortField, worked_example::Samples("short_training_time.txt"), 0, "short training");
  ExpectSamplesNear(longField, worked_example::Samples("long_training_time.txt"), 0, "long training");
  ExpectSamplesNear(signal, worked_example::Samples("signal_time.txt"), 0, "SIGNAL");
  EXPECT_EQ(shortField.size(), 161U);
  EXPECT_EQ(signal.size(), 81U);
}

TEST_F(WorkedExample, WholePacketMatches) {
  EXPECT_EQ(packet_.samples.size(), 881U);
  ExpectSamplesNear(packet_.samples, worked_example::Samples("packet_time.txt"), 0, "packet");
}

// Without windowing the fields are plain cyclic extensions side by side:
// unhalved edges, no overlap, no trailing sample.
TEST_F(WorkedExample, WindowingOffLeavesFieldEdgesWhole) {
  ofdm::TxConfig config;
  config.rateMbps = worked_example::kRateMbps;
  config.psdu = worked_example::Octets("psdu.hex");
  config.scramblerSeed = worked_example::kSeed;
  config.windowing = false;
  const ofdm::TxPacket plain = ofdm::Transmit(config);
  ASSERT_EQ(plain.samples.size(), 880U);
  EXPECT_LT(std::abs(plain.samples[0] - 2.0 * packet_.samples[0]), 1e-12);
  // Sample 320 starts SIGNAL: the windowed packet adds the halves of the
  // long training's tail and SIGNAL's first sample.
  ofdm::Samples longField;
  ofdm::AppendField(longField, ofdm::LongTrainingSymbol(), 32, 160, true);
  EXPECT_LT(std::abs(packet_.samples[320] - (0.5 * plain.samples[320] + longField[160])), 1e-12);
  for (std::size_t n : {1U, 100U, 161U, 401U, 879U})
    EXPECT_LT(std::abs(plain.samples[n] - packet_.samples[n]), 1e-12) << n;
}

// N_SYM = ceil((16 + 8 LENGTH + 6) / N_DBPS) (equation 17-11), and the
// packet is 16 us of preamble plus 4 us per SIGNAL and DATA symbol.
TEST(OfdmTx, PacketLengthFollowsTheSymbolCount) {
  const struct {
    int mbps;
    std::size_t octets;
    int symbols;
  } cases[] = {
      {6, 1, 2}, {6, 100, 35}, {6, 1500, 501}, {9, 1, 1}, {12, 3, 1}, {12, 4, 2}, {36, 100, 6}, {54, 100, 4}, {54, 1500, 56}, {48, 4095, 171},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mbps) + " Mbit/s, " + std::to_string(c.octets) + " octets");
    ofdm::TxConfig config;
    config.rateMbps = c.mbps;
    config.psdu = RandomPsdu(c.octets, 7);
    const ofdm::TxPacket p = ofdm::Transmit(config);
    EXPECT_EQ(p.numDataSymbols, c.symbols);
    EXPECT_EQ(p.samples.size(), 320U + 80U * static_cast<std::size_t>(c.symbols + 1) + 1U);
    EXPECT_EQ(p.codedBits.size(), static_cast<std::size_t>(c.symbols * p.rate->codedBitsPerSymbol));
    EXPECT_EQ(p.symbols.size(), static_cast<std::size_t>(c.symbols + 1));
  }
}

// For every rate: SIGNAL carries the rate and length with even parity; the
// tail is zero after scrambling and the pad bits before it; data subcarriers
// carry unit average power, pilots follow the polarity sequence, DC and the
// edges stay empty; the DATA part's RMS is sqrt(52) / 64.
TEST(OfdmTx, EveryRateBuildsAConsistentPacket) {
  for (const ofdm::RateParams& rate : ofdm::kRates) {
    SCOPED_TRACE(rate.rateMbps);
    ofdm::TxConfig config;
    config.rateMbps = rate.rateMbps;
    config.psdu = RandomPsdu(400, static_cast<unsigned>(rate.rateMbps));
    config.scramblerSeed = 0x11;
    const ofdm::TxPacket p = ofdm::Transmit(config);

    int field = 0, length = 0, ones = 0;
    for (int i = 0; i < 4; ++i) field |= p.signalBits[static_cast<std::size_t>(i)] << i;
    for (int i = 0; i < 12; ++i) length |= p.signalBits[static_cast<std::size_t>(5 + i)] << i;
    for (int i = 0; i < 18; ++i) ones += p.signalBits[static_cast<std::size_t>(i)];
    EXPECT_EQ(field, rate.signalRate);
    EXPECT_EQ(length, 400);
    EXPECT_EQ(p.signalBits[4], 0);
    EXPECT_EQ(ones % 2, 0);

    const std::size_t tail = 16 + 8 * 400;
    for (std::size_t b = 0; b < 6; ++b) EXPECT_EQ(p.scrambledBits[tail + b], 0) << b;
    for (std::size_t b = tail; b < p.dataBits.size(); ++b) ASSERT_EQ(p.dataBits[b], 0) << b;

    double dataPower = 0;
    for (std::size_t n = 1; n < p.symbols.size(); ++n) {
      const ofdm::FrequencySymbol& s = p.symbols[n];
      for (int k : ofdm::kDataSubcarriers) dataPower += std::norm(s[static_cast<std::size_t>(ofdm::FftBin(k))]);
      for (std::size_t i = 0; i < 4; ++i) {
        const auto pilot = s[static_cast<std::size_t>(ofdm::FftBin(ofdm::kPilotSubcarriers[i]))];
        EXPECT_EQ(pilot, std::complex<double>(ofdm::kPilotValues[i] * ofdm::PilotPolarity(static_cast<int>(n))))
            << "symbol " << n;
      }
      EXPECT_EQ(s[0], std::complex<double>());
      for (int k = 27; k <= 37; ++k) EXPECT_EQ(s[static_cast<std::size_t>(k)], std::complex<double>()) << k;
    }
    // 400 random octets: the mean over the constellation is 1 within a few percent.
    EXPECT_NEAR(dataPower / (48.0 * (p.symbols.size() - 1)), 1.0, 0.05);

    double timePower = 0;
    const std::size_t dataStart = 400, dataEnd = p.samples.size() - 1;
    for (std::size_t n = dataStart + 1; n < dataEnd; ++n) timePower += std::norm(p.samples[n]);
    EXPECT_NEAR(std::sqrt(timePower / static_cast<double>(dataEnd - dataStart - 1)), std::sqrt(52.0) / 64.0, 0.005);
  }
}

TEST(OfdmTx, RefusesBadConfigurations) {
  const struct {
    int mbps;
    std::size_t octets;
    int seed;
    const char* message;
  } cases[] = {
      {7, 10, 1, "unknown rate 7"},
      {11, 10, 1, "unknown rate 11"},
      {6, 0, 1, "PSDU of 0 octets"},
      {54, 4096, 1, "PSDU of 4096 octets"},
      {6, 10, 0, "scrambler seed 0"},
      {6, 10, 128, "scrambler seed 128"},
  };
  for (const auto& c : cases) {
    ofdm::TxConfig config;
    config.rateMbps = c.mbps;
    config.psdu.assign(c.octets, 0xA5);
    config.scramblerSeed = static_cast<std::uint8_t>(c.seed);
    try {
      ofdm::Transmit(config);
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // The limits themselves are accepted.
  ofdm::TxConfig longest;
  longest.rateMbps = 54;
  longest.psdu.assign(4095, 0);
  longest.scramblerSeed = 127;
  EXPECT_NO_THROW(ofdm::Transmit(longest));
}
