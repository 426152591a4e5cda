// The analyser at the edges of what it can measure: captures that begin
// inside a packet, and bursts that are not (whole) 802.11a/g packets before,
// after or instead of one. Whatever it meets, it either analyses the whole
// packet correctly or refuses with the reason that holds; never a full
// result with a wrong rate, length or PSDU.
//
// Each case runs a few packets of random rate, length, seed and carrier
// offset; ZR_OFDM_EDGE_PACKETS sets another count for a longer one-off run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "ofdm/ofdm_test_signals.h"
#include "wlan/dsss/dsss_tx.h"
#include "wlan/ofdm/ofdm_preamble.h"

namespace {

namespace rx = emu::dsp::ofdm;
using namespace ofdm_test;

int PacketsPerCase() {
  const char* text = std::getenv("ZR_OFDM_EDGE_PACKETS");
  return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : 6;
}

// One packet drawn for packet index i: what was sent and the 80 MS/s capture
// of it with 4 us of silence on each side (30 dB SNR, up to +-100 kHz).
struct Drawn {
  int rate = 0;
  std::vector<std::uint8_t> psdu;
  Samples capture;
};
Drawn Draw(unsigned i) {
  static constexpr int kRates[] = {6, 9, 12, 18, 24, 36, 48, 54};
  std::mt19937 rng(1000 + i);
  Drawn d;
  d.rate = kRates[rng() % 8];
  const int length = 40 + static_cast<int>(rng() % 300);
  const phy::TxPacket packet = MakePacket(d.rate, length, 7 * i + 1);
  d.psdu = RandomPsdu(length, 7 * i + 1);
  const double cfo = std::uniform_real_distribution<double>(-100e3, 100e3)(rng);
  d.capture = Impair(packet.samples, {.snrDb = 30, .cfoHz = cfo}, i, kTesterRate);
  return d;
}

constexpr std::size_t kLeadIn = 320;  // 4 us at 80 MS/s

// The capture with its first `cutSec` of the packet missing: either the
// capture starts there (a capture that begins inside the packet), or the
// silence before the packet is kept (the packet's start lost another way).
Samples WithoutStart(const Samples& capture, double cutSec, bool keepSilence) {
  const auto cut = static_cast<std::ptrdiff_t>(std::lround(cutSec * kTesterRate));
  Samples s = capture;
  const std::ptrdiff_t from = keepSilence ? static_cast<std::ptrdiff_t>(kLeadIn) : 0;
  s.erase(s.begin() + from, s.begin() + static_cast<std::ptrdiff_t>(kLeadIn) + cut);
  return s;
}

// An 802.11b burst (1 Mbit/s, long preamble: 192 us of PLCP) at the OFDM
// packets' power, with 4 us of silence on each side.
Samples DsssBurst(unsigned seed) {
  emu::wlan::dsss::TxConfig config;
  config.rate = emu::wlan::dsss::Rate::k1Mbps;
  config.psdu = RandomPsdu(30, seed);
  const auto packet = emu::wlan::dsss::Transmit(config);
  Samples s(kLeadIn);
  const double scale = std::sqrt(kSymbolPowerMw / 0.875);
  for (const Complex& x : packet.samples) s.push_back(scale * x);
  s.resize(s.size() + kLeadIn);
  return s;
}

// White noise at the packets' power for `sec`, with 4 us of silence on each side.
Samples NoiseBurst(double sec, unsigned seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> gauss(0.0, std::sqrt(kSymbolPowerMw / 2.0));
  Samples s(kLeadIn);
  for (long n = 0; n < std::lround(sec * kTesterRate); ++n) s.emplace_back(gauss(rng), gauss(rng));
  s.resize(s.size() + kLeadIn);
  return s;
}

Samples Then(Samples first, const Samples& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// What the analysis of a capture came to.
struct Outcome {
  bool analysed = false;
  bool correct = false;  // analysed, with the rate, PSDU and FCS sent
  int code = 0;
  std::string text;
  std::size_t burstStart = 0;
};
Outcome Analyse(const Samples& capture, const Drawn& expected) {
  Outcome o;
  try {
    const rx::PacketAnalysis r = rx::AnalyzePacket(capture, kTesterRate, {});
    o.analysed = true;
    o.correct = r.rateMbps == expected.rate && r.psduOctets == expected.psdu && r.fcsOk;
    o.burstStart = r.burstStart;
  } catch (const rx::AnalysisFailure& failure) {
    o.code = failure.Code();
    o.text = failure.what();
  }
  return o;
}

// ---- A capture that begins inside the packet (17.3.3: 8 us of short
// training, 8 us of long training, then SIGNAL) ----------------------------

struct CutCase {
  const char* name;
  double cutSec;
  // The refusal a cut this deep gets; a cut short enough to leave the first
  // short training period mostly whole may also be analysed (correctly).
  int code;
  const char* text;
  bool mayAnalyse;
};

class CutStart : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutStart, RefusedWithItsReasonNeverAWrongResult) {
  const CutCase& c = GetParam();
  const int packets = PacketsPerCase();
  int correct = 0, refusedAsExpected = 0;
  for (int i = 0; i < packets; ++i) {
    const Drawn d = Draw(static_cast<unsigned>(i));
    const Outcome o = Analyse(WithoutStart(d.capture, c.cutSec, i % 2 == 1), d);
    SCOPED_TRACE(testing::Message() << "packet " << i << " at " << d.rate << " Mbit/s: " << o.code << " " << o.text);
    if (o.analysed) {
      EXPECT_TRUE(c.mayAnalyse) << "a full result from a packet without its first " << c.cutSec * 1e6 << " us";
      EXPECT_TRUE(o.correct) << "a wrong full result";
      correct += o.correct ? 1 : 0;
    } else {
      EXPECT_EQ(o.code, c.code);
      EXPECT_NE(o.text.find(c.text), std::string::npos);
      refusedAsExpected += o.code == c.code && o.text.find(c.text) != std::string::npos ? 1 : 0;
    }
  }
  std::printf("%s: %d packets, %d analysed correctly, %d refused with the expected reason\n", c.name, packets,
              correct, refusedAsExpected);
}

INSTANTIATE_TEST_SUITE_P(
    Ofdm, CutStart,
    ::testing::Values(CutCase{"short_0_2us", 0.2e-6, rx::kPacketCutOff, rx::kBeginsInsideText, true},
                      CutCase{"short_0_8us", 0.8e-6, rx::kPacketCutOff, rx::kBeginsInsideText, false},
                      CutCase{"short_2_4us", 2.4e-6, rx::kPacketCutOff, rx::kBeginsInsideText, false},
                      CutCase{"short_4us", 4e-6, rx::kPacketCutOff, rx::kBeginsInsideText, false},
                      CutCase{"short_6us", 6e-6, rx::kPacketCutOff, rx::kBeginsInsideText, false},
                      CutCase{"short_7_2us", 7.2e-6, rx::kPacketCutOff, rx::kBeginsInsideText, false},
                      CutCase{"long_guard_8_4us", 8.4e-6, rx::kPacketCutOff, rx::kBeginsInsideText, false},
                      CutCase{"long_t1_10us", 10e-6, rx::kPacketCutOff, rx::kBeginsInsideText, false},
                      CutCase{"signal_17us", 17e-6, rx::kNoPacket, rx::kNotOfdmText, false},
                      CutCase{"data_30us", 30e-6, rx::kNoPacket, rx::kNotOfdmText, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Bursts that are not 802.11a/g packets, alone and beside one ---------

struct ForeignCase {
  const char* name;
  // The capture for packet i (whose whole packet is d.capture).
  std::function<Samples(const Drawn& d, unsigned i)> capture;
  bool analysesThePacket;  // else refused as not an OFDM packet
};

class ForeignBursts : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignBursts, AnalysesTheWholePacketOrSaysNone) {
  const ForeignCase& c = GetParam();
  const int packets = PacketsPerCase();
  int correct = 0;
  for (int i = 0; i < packets; ++i) {
    const Drawn d = Draw(static_cast<unsigned>(100 + i));
    const Samples capture = c.capture(d, static_cast<unsigned>(i));
    const Outcome o = Analyse(capture, d);
    SCOPED_TRACE(testing::Message() << "packet " << i << " at " << d.rate << " Mbit/s: " << o.code << " " << o.text);
    if (c.analysesThePacket) {
      ASSERT_TRUE(o.analysed);
      EXPECT_TRUE(o.correct);
      // The packet is the capture's last part: its burst starts where its
      // own 4 us of silence end (the 0.8 us average rises a little before).
      const double packetStart = static_cast<double>(capture.size() - d.capture.size() + kLeadIn);
      EXPECT_NEAR(static_cast<double>(o.burstStart), packetStart, 80.0);
      correct += o.correct ? 1 : 0;
    } else {
      EXPECT_FALSE(o.analysed);
      EXPECT_EQ(o.code, rx::kNoPacket);
      EXPECT_NE(o.text.find(rx::kNotOfdmText), std::string::npos);
    }
  }
  std::printf("%s: %d packets, %d analysed correctly\n", c.name, packets, correct);
}

INSTANTIATE_TEST_SUITE_P(
    Ofdm, ForeignBursts,
    ::testing::Values(
        ForeignCase{"dsss", [](const Drawn&, unsigned i) { return DsssBurst(i); }, false},
        ForeignCase{"noise_bursts",
                    [](const Drawn&, unsigned i) { return Then(NoiseBurst(30e-6, i), NoiseBurst(100e-6, i + 50)); },
                    false},
        ForeignCase{"dsss_then_packet", [](const Drawn& d, unsigned i) { return Then(DsssBurst(i), d.capture); },
                    true},
        ForeignCase{"noise_then_packet",
                    [](const Drawn& d, unsigned i) { return Then(NoiseBurst(50e-6, i), d.capture); }, true},
        ForeignCase{"cut_packet_then_packet",
                    [](const Drawn& d, unsigned i) {
                      const Drawn other = Draw(500 + i);
                      return Then(WithoutStart(other.capture, 3e-6, false), d.capture);
                    },
                    true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
