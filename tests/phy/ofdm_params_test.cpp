#include "wlan/ofdm/ofdm_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "phy/worked_example.h"

namespace ofdm = emu::phy::ofdm;

namespace {

std::vector<std::uint8_t> BitsOf(const std::string& text) {
  std::vector<std::uint8_t> bits;
  for (char c : text)
    if (c == '0' || c == '1') bits.push_back(static_cast<std::uint8_t>(c - '0'));
  return bits;
}

// Subcarrier k of a 64-entry IFFT input table (index 0 = DC, 64 + k for k < 0).
std::complex<double> Bin(const std::vector<std::complex<double>>& table, int k) {
  return table.at(static_cast<std::size_t>(ofdm::FftBin(k)));
}

}  // namespace

TEST(OfdmParams, SubcarrierMapsCoverTheFiftyTwoUsedTonesOnce) {
  std::set<int> used(ofdm::kDataSubcarriers.begin(), ofdm::kDataSubcarriers.end());
  EXPECT_EQ(used.size(), 48U);
  EXPECT_TRUE(std::is_sorted(ofdm::kDataSubcarriers.begin(), ofdm::kDataSubcarriers.end()));
  for (int k : ofdm::kPilotSubcarriers) EXPECT_TRUE(used.insert(k).second) << k;
  EXPECT_EQ(used.size(), 52U);
  EXPECT_EQ(*used.begin(), -26);
  EXPECT_EQ(*used.rbegin(), 26);
  EXPECT_EQ(used.count(0), 0U);
  EXPECT_EQ(ofdm::kDataSubcarriers.front(), -26);
  EXPECT_EQ(ofdm::kDataSubcarriers[5], -20);  // -21 is a pilot
  EXPECT_EQ(ofdm::kDataSubcarriers[24], 1);
  EXPECT_EQ(ofdm::FftBin(-26), 38);
  EXPECT_EQ(ofdm::FftBin(26), 26);
}

// Table 17-4 and the RATE bits R1..R4 of Table 17-6.
TEST(OfdmParams, RateTableMatchesTheStandard) {
  struct Row {
    int mbps, nbpsc, ncbps, ndbps, num, den;
    const char* r1r4;
  };
  const Row rows[] = {
      {6, 1, 48, 24, 1, 2, "1101"},    {9, 1, 48, 36, 3, 4, "1111"},    {12, 2, 96, 48, 1, 2, "0101"},
      {18, 2, 96, 72, 3, 4, "0111"},   {24, 4, 192, 96, 1, 2, "1001"},  {36, 4, 192, 144, 3, 4, "1011"},
      {48, 6, 288, 192, 2, 3, "0001"}, {54, 6, 288, 216, 3, 4, "0011"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mbps);
    const ofdm::RateParams* r = ofdm::FindRate(row.mbps);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->bitsPerSubcarrier, row.nbpsc);
    EXPECT_EQ(r->codedBitsPerSymbol, row.ncbps);
    EXPECT_EQ(r->dataBitsPerSymbol, row.ndbps);
    EXPECT_EQ(r->codeRateNum, row.num);
    EXPECT_EQ(r->codeRateDen, row.den);
    int field = 0;
    for (int i = 0; i < 4; ++i) field |= (row.r1r4[i] - '0') << i;
    EXPECT_EQ(r->signalRate, field);
    EXPECT_EQ(ofdm::FindRateBySignalField(field), r);
  }
  for (int mbps : {0, 5, 11, 72, -6}) EXPECT_EQ(ofdm::FindRate(mbps), nullptr) << mbps;
  // Every rate has R4 set: fields 0..7 name none.
  for (int field = 0; field < 8; ++field) EXPECT_EQ(ofdm::FindRateBySignalField(field), nullptr) << field;
}

// 17.3.5.5: from the all-ones state the scrambler repeats this 127-bit sequence.
TEST(OfdmParams, ScramblerFromAllOnesGivesTheStandardSequence) {
  const std::vector<std::uint8_t> expected = BitsOf(
      "00001110 11110010 11001001 00000010 00100110 00101110 10110110 00001100 "
      "11010100 11100111 10110100 00101010 11111010 01010001 10111000 1111111");
  ASSERT_EQ(expected.size(), 127U);
  ofdm::Scrambler s(0x7F);
  for (int period = 0; period < 2; ++period)
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(s.NextBit(), expected[i]) << period << " " << i;
  EXPECT_EQ(s.State(), 0x7F);
}

TEST(OfdmParams, ScramblingTwiceRestoresTheBits) {
  std::vector<std::uint8_t> bits = BitsOf("1100101011110000101");
  const std::vector<std::uint8_t> plain = bits;
  ofdm::Scrambler(0x2A).Apply(bits);
  EXPECT_NE(bits, plain);
  ofdm::Scrambler(0x2A).Apply(bits);
  EXPECT_EQ(bits, plain);
}

// A receiver sees the scrambler output on the seven zero SERVICE bits and
// must find the seed, for every one of the 127 non-zero seeds.
TEST(OfdmParams, ScramblerSeedIsRecoveredFromTheFirstSevenServiceBits) {
  for (int seed = 1; seed < 128; ++seed) {
    std::vector<std::uint8_t> service(7, 0);
    ofdm::Scrambler(static_cast<std::uint8_t>(seed)).Apply(service);
    EXPECT_EQ(ofdm::RecoverScramblerState(service), seed);
  }
  // The worked example's first scrambled octet 0x6c = 0110110 0: seed 1011101.
  EXPECT_EQ(ofdm::RecoverScramblerState(BitsOf("0110110")), worked_example::kSeed);
}

// Equation 17-26.
TEST(OfdmParams, PilotPolarityIsTheStandardSequence) {
  const int p[127] = {
      1,  1,  1,  1,  -1, -1, -1, 1,  -1, -1, -1, -1, 1,  1,  -1, 1,  -1, -1, 1,  1,  -1, 1,  1,  -1, 1,  1,
      1,  1,  1,  1,  -1, 1,  1,  1,  -1, 1,  1,  -1, -1, 1,  1,  1,  -1, 1,  -1, -1, -1, 1,  -1, 1,  -1, -1,
      1,  -1, -1, 1,  1,  1,  1,  1,  -1, -1, 1,  1,  -1, -1, 1,  -1, 1,  -1, 1,  1,  -1, -1, -1, 1,  1,  -1,
      -1, -1, -1, 1,  -1, -1, 1,  -1, 1,  1,  1,  1,  -1, 1,  -1, 1,  -1, 1,  -1, -1, -1, -1, -1, 1,  -1, 1,
      1,  -1, 1,  -1, 1,  1,  1,  -1, -1, 1,  -1, -1, -1, 1,  1,  1,  -1, -1, -1, -1, -1, -1, -1};
  for (int n = 0; n < 127; ++n) {
    EXPECT_EQ(ofdm::PilotPolarity(n), p[n]) << n;
    EXPECT_EQ(ofdm::PilotPolarity(n + 127), p[n]) << n + 127;
  }
}

TEST(OfdmParams, TrainingSequencesMatchTheWorkedExampleTones) {
  const auto shortTones = worked_example::Samples("short_training_freq.txt");
  const auto longTones = worked_example::Samples("long_training_freq.txt");
  ASSERT_EQ(shortTones.size(), 64U);
  ASSERT_EQ(longTones.size(), 64U);
  double shortPower = 0;
  for (int k = -32; k < 32; ++k) {
    SCOPED_TRACE(k);
    const std::complex<double> s = ofdm::ShortTraining(k);
    EXPECT_NEAR(s.real(), Bin(shortTones, k).real(), 0.001);
    EXPECT_NEAR(s.imag(), Bin(shortTones, k).imag(), 0.001);
    shortPower += std::norm(s);
    const double l = (k >= -26 && k <= 26) ? ofdm::kLongTraining[static_cast<std::size_t>(k + 26)] : 0.0;
    EXPECT_EQ(l, Bin(longTones, k).real());
    EXPECT_EQ(0.0, Bin(longTones, k).imag());
  }
  // The sqrt(13/6) scale gives the 12 short tones the power of 52 unit tones.
  EXPECT_NEAR(shortPower, 52.0, 1e-9);
}

// The impulse response of the encoder is its generator polynomials
// g0 = 133 and g1 = 171 (octal), most significant tap first.
TEST(OfdmParams, EncoderImpulseResponseIsTheGeneratorPolynomials) {
  const std::vector<std::uint8_t> coded = ofdm::ConvolutionalEncode(BitsOf("1000000"));
  std::string a, b;
  for (std::size_t i = 0; i < coded.size(); i += 2) {
    a += static_cast<char>('0' + coded[i]);
    b += static_cast<char>('0' + coded[i + 1]);
  }
  EXPECT_EQ(a, "1011011");
  EXPECT_EQ(b, "1111001");
}

TEST(OfdmParams, SignalFieldEncodesAndInterleavesAsInTheWorkedExample) {
  const auto signalBits = worked_example::Bits("signal_bits.hex");
  ASSERT_EQ(signalBits.size(), 24U);
  const auto coded = ofdm::ConvolutionalEncode(signalBits);
  EXPECT_EQ(coded, worked_example::Bits("signal_coded.hex"));

  const ofdm::RateParams& bpsk = *ofdm::FindRate(6);
  const std::vector<int> table = ofdm::InterleaverTable(bpsk);
  std::vector<std::uint8_t> interleaved(48);
  for (std::size_t k = 0; k < 48; ++k) interleaved[static_cast<std::size_t>(table[k])] = coded[k];
  EXPECT_EQ(interleaved, worked_example::Bits("signal_interleaved.hex"));
}

TEST(OfdmParams, SixteenQamSymbolInterleavesAsInTheWorkedExample) {
  const auto coded = worked_example::Bits("data_sym1_coded.hex");
  ASSERT_EQ(coded.size(), 192U);
  const std::vector<int> table = ofdm::InterleaverTable(*ofdm::FindRate(36));
  std::vector<std::uint8_t> interleaved(192);
  for (std::size_t k = 0; k < 192; ++k) interleaved[static_cast<std::size_t>(table[k])] = coded[k];
  EXPECT_EQ(interleaved, worked_example::Bits("data_sym1_interleaved.hex"));
}

TEST(OfdmParams, InterleaverIsAPermutationKeepingAdjacentBitsApart) {
  for (const ofdm::RateParams& rate : ofdm::kRates) {
    SCOPED_TRACE(rate.rateMbps);
    const std::vector<int> table = ofdm::InterleaverTable(rate);
    ASSERT_EQ(table.size(), static_cast<std::size_t>(rate.codedBitsPerSymbol));
    std::vector<int> sorted = table;
    std::sort(sorted.begin(), sorted.end());
    for (int j = 0; j < rate.codedBitsPerSymbol; ++j) ASSERT_EQ(sorted[static_cast<std::size_t>(j)], j);
    // Adjacent coded bits land on nonadjacent subcarriers (17.3.5.7).
    const int nbpsc = rate.bitsPerSubcarrier;
    for (std::size_t k = 0; k + 1 < table.size(); ++k)
      EXPECT_GE(std::abs(table[k] / nbpsc - table[k + 1] / nbpsc), 2) << k;
  }
}

TEST(OfdmParams, PuncturingKeepsTheTransmittedPositions) {
  // A0 B0 A1 B1 A2 B2 numbered 0..5, twice.
  std::vector<std::uint8_t> coded(12);
  for (std::size_t i = 0; i < coded.size(); ++i) coded[i] = static_cast<std::uint8_t>(i);
  const struct {
    int mbps;
    std::vector<std::uint8_t> kept;
  } cases[] = {
      {6, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {48, {0, 1, 2, 4, 5, 6, 8, 9, 10}},  // B1 stolen in each A0 B0 A1 B1
      {54, {0, 1, 2, 5, 6, 7, 8, 11}},     // B1 and A2 stolen
  };
  for (const auto& c : cases) EXPECT_EQ(ofdm::Puncture(coded, *ofdm::FindRate(c.mbps)), c.kept) << c.mbps;
}

// Tables 17-8 to 17-11: Gray-coded levels per axis before K_MOD.
TEST(OfdmParams, MappingFollowsTheGrayTablesWithUnitAveragePower) {
  const struct {
    int nbpsc;
    double kmod;
    std::vector<std::pair<const char*, int>> levels;  // bits of one axis -> level
  } cases[] = {
      {1, 1.0, {{"0", -1}, {"1", 1}}},
      {2, 1.0 / std::sqrt(2.0), {{"0", -1}, {"1", 1}}},
      {4, 1.0 / std::sqrt(10.0), {{"00", -3}, {"01", -1}, {"11", 1}, {"10", 3}}},
      {6,
       1.0 / std::sqrt(42.0),
       {{"000", -7}, {"001", -5}, {"011", -3}, {"010", -1}, {"110", 1}, {"111", 3}, {"101", 5}, {"100", 7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nbpsc);
    double power = 0;
    int points = 0;
    for (const auto& [iBits, iLevel] : c.levels) {
      if (c.nbpsc == 1) {
        const auto p = ofdm::MapBits(BitsOf(iBits), 1);
        EXPECT_DOUBLE_EQ(p.real(), iLevel);
        EXPECT_DOUBLE_EQ(p.imag(), 0.0);
        power += std::norm(p);
        ++points;
        continue;
      }
      for (const auto& [qBits, qLevel] : c.levels) {
        const auto p = ofdm::MapBits(BitsOf(std::string(iBits) + qBits), c.nbpsc);
        EXPECT_NEAR(p.real(), iLevel * c.kmod, 1e-12) << iBits << qBits;
        EXPECT_NEAR(p.imag(), qLevel * c.kmod, 1e-12) << iBits << qBits;
        power += std::norm(p);
        ++points;
      }
    }
    EXPECT_NEAR(power / points, 1.0, 1e-12);
  }
}

TEST(OfdmParams, Crc32MatchesKnownValues) {
  const std::string check = "123456789";
  EXPECT_EQ(ofdm::Crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926U);
  EXPECT_EQ(ofdm::Crc32({}), 0U);
  // The worked example's MAC header and text; its CRC-32 sent least
  // significant octet first is 67 33 21 b6.
  const auto psdu = worked_example::Octets("psdu.hex");
  ASSERT_EQ(psdu.size(), 100U);
  EXPECT_EQ(ofdm::Crc32(std::span(psdu).first(96)), 0xB6213367U);
}
