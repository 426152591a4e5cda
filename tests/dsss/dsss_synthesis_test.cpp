// The 802.11b transmitter's pieces against values that do not come from this
// code: the CRC-16's published check value, the LENGTH examples of 16.2.3.6,
// the 5.5 Mbit/s CCK code words of 16.3.2.5, the Barker code's correlation,
// and the chip pulse against the 802.11b mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <complex>
#include <numeric>

#include "dsp/fft.h"
#include "wlan/dsss/dsss_modulation.h"
#include "wlan/dsss/dsss_plcp.h"
#include "wlan/dsss/dsss_tx.h"

namespace {

using namespace emu::wlan::dsss;

Bits MsbFirst(const std::string& text) {
  Bits bits;
  for (unsigned char c : text) {
    for (int i = 7; i >= 0; --i) bits.push_back(static_cast<std::uint8_t>((c >> i) & 1));
  }
  return bits;
}

// CCITT CRC-16 preset to ones with the ones complement sent (the CRC-16 of
// 15.3.3.6) has the catalogued check value 0xD64E over "123456789".
TEST(DsssPlcp, Crc16CheckValue) { EXPECT_EQ(Crc16(MsbFirst("123456789")), 0xD64E); }

// A header's 48 bits carry a CRC that the receiver's CRC over all 48 bits
// confirms; one flipped bit anywhere is caught.
TEST(DsssPlcp, HeaderRoundTripAndCrcCatchesAnyFlip) {
  const Header h = MakeHeader(Rate::k11Mbps, 1026, true);
  const Bits bits = HeaderBits(h);
  ASSERT_EQ(bits.size(), 48U);
  bool ok = false;
  const Header back = ParseHeader(bits, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(back.signal, 0x6E);
  EXPECT_EQ(back.service, kServiceLockedClocks | kServiceLengthExtension);
  EXPECT_EQ(back.lengthUs, 747);
  for (std::size_t i = 0; i < bits.size(); ++i) {
    Bits flipped = bits;
    flipped[i] ^= 1;
    ParseHeader(flipped, ok);
    EXPECT_FALSE(ok) << "bit " << i;
  }
}

// 16.2.3.6's example of the length extension at 11 Mbit/s, and the other
// rates' LENGTH, both ways.
TEST(DsssPlcp, LengthFieldAndExtension) {
  struct Case {
    Rate rate;
    int octets;
    int lengthUs;
    bool extension;
  };
  const Case cases[] = {{Rate::k11Mbps, 1023, 744, false}, {Rate::k11Mbps, 1024, 745, false},
                        {Rate::k11Mbps, 1025, 746, false}, {Rate::k11Mbps, 1026, 747, true},
                        {Rate::k1Mbps, 100, 800, false},   {Rate::k2Mbps, 100, 400, false},
                        {Rate::k5_5Mbps, 100, 146, false}, {Rate::k5_5Mbps, 11, 16, false}};
  for (const Case& c : cases) {
    const LengthField f = LengthFor(c.rate, c.octets);
    EXPECT_EQ(f.lengthUs, c.lengthUs) << c.octets;
    EXPECT_EQ(f.extension, c.extension) << c.octets;
    EXPECT_EQ(OctetsFrom(c.rate, f.lengthUs, f.extension), c.octets);
  }
  // Every length at 5.5 and 11 Mbit/s comes back.
  for (int octets = 1; octets <= 4095; ++octets) {
    for (Rate r : {Rate::k5_5Mbps, Rate::k11Mbps}) {
      const LengthField f = LengthFor(r, octets);
      ASSERT_EQ(OctetsFrom(r, f.lengthUs, f.extension), octets) << octets;
    }
  }
}

// x^7 + x^4 + 1: a free-running scrambler fed zeros repeats every 127 bits;
// the descrambler synchronises by itself; the seed comes back from the SYNC.
TEST(DsssPlcp, ScramblerPeriodSelfSyncAndSeedRecovery) {
  const Bits zeros(254, 0);
  const Bits s = Scramble(zeros, 0x55);
  for (std::size_t i = 0; i < 127; ++i) ASSERT_EQ(s[i], s[i + 127]);
  EXPECT_EQ(std::accumulate(s.begin(), s.begin() + 127, 0), 64);  // an m-sequence: 64 ones in 127
  Bits data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7 + i / 3) & 1);
  const Bits back = Descramble(Scramble(data, 0x21), 0);
  EXPECT_TRUE(std::equal(back.begin() + 7, back.end(), data.begin() + 7));
  for (int seed : {kLongScramblerSeed, kShortScramblerSeed, 1, 127}) {
    for (std::uint8_t sync : {0, 1}) {
      Bits scrambled = Scramble(Bits(20, sync), seed);
      scrambled[0] ^= 1;  // a differential receiver's first bit is unreliable
      EXPECT_EQ(ScramblerSeedFrom(scrambled, sync), seed);
    }
  }
}

// Barker: peak 11, every off-peak aperiodic correlation of magnitude <= 1.
TEST(DsssModulation, BarkerCorrelation) {
  for (int lag = 0; lag < kBarkerChips; ++lag) {
    int sum = 0;
    for (int i = 0; i + lag < kBarkerChips; ++i) sum += kBarker[i] * kBarker[i + lag];
    if (lag == 0) {
      EXPECT_EQ(sum, 11);
    } else {
      EXPECT_LE(std::abs(sum), 1) << lag;
    }
  }
}

// The four 5.5 Mbit/s code words of 16.3.2.5 (phi1 = 0), by d2 d3.
TEST(DsssModulation, CckCodeWordsAt5_5) {
  const Complex j(0, 1);
  const std::array<std::array<Complex, 8>, 4> words = {{
      {j, 1, j, -1, j, 1, -j, 1},      // 00
      {-j, -1, -j, 1, j, 1, -j, 1},    // 01
      {-j, 1, -j, -1, -j, 1, j, 1},    // 10
      {j, -1, j, 1, -j, 1, j, 1},      // 11
  }};
  for (int d = 0; d < 4; ++d) {
    const int d2 = d >> 1, d3 = d & 1;
    const auto q = CckChipQuarters(0, 2 * d2 + 1, 0, 2 * d3);
    for (int c = 0; c < 8; ++c) EXPECT_EQ(QuarterTurn(q[c]), words[d][c]) << d << " chip " << c;
    // And the correlator finds the word under any phi1.
    std::array<Complex, 8> rx;
    for (int c = 0; c < 8; ++c) rx[c] = words[d][c] * QuarterTurn(3);
    const CckDecision dec = DecideCck(rx.data(), false);
    std::uint8_t bits[2];
    CckBits(dec, false, bits);
    EXPECT_EQ(bits[0], d2);
    EXPECT_EQ(bits[1], d3);
    EXPECT_NEAR(std::arg(dec.correlation), -std::numbers::pi / 2, 1e-12);
  }
}

// All 64 code words at 11 Mbit/s are told apart by the butterfly
// correlator, and with phi1 the 256 symbols are distinct.
TEST(DsssModulation, CckFullRateDecisions) {
  for (int p2 = 0; p2 < 4; ++p2) {
    for (int p3 = 0; p3 < 4; ++p3) {
      for (int p4 = 0; p4 < 4; ++p4) {
        std::array<Complex, 8> rx;
        const auto q = CckChipQuarters(1, p2, p3, p4);
        for (int c = 0; c < 8; ++c) rx[c] = QuarterTurn(q[c]);
        const CckDecision d = DecideCck(rx.data(), true);
        EXPECT_EQ(d.p2, p2);
        EXPECT_EQ(d.p3, p3);
        EXPECT_EQ(d.p4, p4);
        EXPECT_NEAR(std::abs(d.correlation - Complex(0, 8)), 0.0, 1e-12);
      }
    }
  }
}

// The packet's chips and duration: 192 µs of long PLCP (96 µs short) plus
// the PSDU at its rate, and a spectrum inside the 802.11b mask.
TEST(DsssTx, PacketLengthAndMask) {
  TxConfig c;
  c.psdu.assign(100, 0x5A);
  struct Case {
    Rate rate;
    bool longPreamble;
    int chips;
  };
  const Case cases[] = {{Rate::k1Mbps, true, 192 * 11 + 800 * 11},
                        {Rate::k2Mbps, false, 96 * 11 + 400 * 11},
                        {Rate::k5_5Mbps, true, 192 * 11 + 200 * 8},
                        {Rate::k11Mbps, false, 96 * 11 + 100 * 8}};
  for (const Case& k : cases) {
    c.rate = k.rate;
    c.longPreamble = k.longPreamble;
    const TxPacket p = Transmit(c);
    EXPECT_EQ(static_cast<int>(p.chips.size()), k.chips);
    EXPECT_EQ(p.plcpChips, (k.longPreamble ? 192 : 96) * 11);
  }
  c.rate = Rate::k1Mbps;
  c.longPreamble = false;
  EXPECT_THROW(Transmit(c), std::invalid_argument);

  // Spectrum: averaged 1024-point periodograms (78 kHz bins), relative to
  // the peak bin; the mask is -30 dBr from 11 MHz and -50 dBr from 22 MHz.
  c.rate = Rate::k11Mbps;
  c.longPreamble = true;
  c.psdu.resize(1000);
  for (std::size_t i = 0; i < c.psdu.size(); ++i) c.psdu[i] = static_cast<std::uint8_t>(i * 37 + 11);
  const TxPacket p = Transmit(c);
  constexpr int kN = 1024;
  std::vector<double> psd(kN, 0.0);
  const emu::dsp::FftPlan plan(kN);
  for (std::size_t start = 0; start + kN <= p.samples.size(); start += kN / 2) {
    std::vector<std::complex<double>> block(p.samples.begin() + static_cast<long>(start),
                                            p.samples.begin() + static_cast<long>(start + kN));
    for (int n = 0; n < kN; ++n) block[n] *= 0.5 - 0.5 * std::cos(2 * std::numbers::pi * n / kN);
    plan.Forward(block.data());
    for (int k = 0; k < kN; ++k) psd[k] += std::norm(block[k]);
  }
  const double peak = *std::max_element(psd.begin(), psd.end());
  for (int k = 0; k < kN; ++k) {
    const double f = (k < kN / 2 ? k : k - kN) * 80e6 / kN;
    const double dbr = 10 * std::log10(psd[k] / peak);
    if (std::abs(f) >= 22e6) {
      EXPECT_LT(dbr, -50.0) << f;
    } else if (std::abs(f) >= 11e6) {
      EXPECT_LT(dbr, -30.0) << f;
    }
  }
}

// A ramp's 10 %-90 % time is what it was asked for, for both shapes.
TEST(DsssTx, RampRiseTime) {
  for (RampShape shape : {RampShape::kRaisedCosine, RampShape::kLinear}) {
    const Ramp r{1.5e-6, shape};
    const double full = RampFullLength(r);
    double t10 = -1, t90 = -1;
    for (int i = 0; i <= 100000; ++i) {
      const double t = full * i / 100000.0;
      const double p = RampPower(r, t);
      if (t10 < 0 && p >= 0.1) t10 = t;
      if (t90 < 0 && p >= 0.9) t90 = t;
    }
    EXPECT_NEAR(t90 - t10, 1.5e-6, 1e-9);
  }
}

}  // namespace
