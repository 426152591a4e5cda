// What the analyser refuses, and what its settings change.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "ofdm/ofdm_test_signals.h"

namespace {

namespace rx = emu::dsp::ofdm;
using namespace ofdm_test;

struct RefusalCase {
  const char* name;
  std::function<Samples()> capture;
  rx::RxSettings settings;
  int code;
  const char* textPart;
};

Samples Packet(int rate, int length) { return Impair(MakePacket(rate, length, 5).samples, {.snrDb = 30}, 5, kTesterRate); }

Samples Truncated(std::size_t keep) {
  Samples s = Packet(54, 1000);
  s.resize(keep);
  return s;
}

Samples Tone() {
  Samples s(8000);
  for (std::size_t n = 2000; n < 6000; ++n) s[n] = std::polar(0.1, 0.3 * static_cast<double>(n));
  return s;
}

Samples Noise() {
  Samples s(8000);
  std::mt19937 rng(9);
  std::normal_distribution<double> gauss(0.0, 0.05);
  for (auto& x : s) x = {gauss(rng), gauss(rng)};
  return s;
}

class Refused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refused, WithCodeAndText) {
  const RefusalCase& c = GetParam();
  try {
    rx::AnalyzePacket(c.capture(), kTesterRate, c.settings);
    FAIL() << "analysed without a failure";
  } catch (const rx::AnalysisFailure& failure) {
    std::printf("%s: %d %s\n", c.name, failure.Code(), failure.what());
    EXPECT_EQ(failure.Code(), c.code);
    EXPECT_NE(std::string(failure.what()).find(c.textPart), std::string::npos) << failure.what();
  }
}

// 80 MS/s: the preamble is 16 us (1280 samples) after 4 us of silence
// (320); a 1000-octet packet at 54 Mbit/s has 38 DATA symbols.
INSTANTIATE_TEST_SUITE_P(
    Ofdm, Refused,
    ::testing::Values(
        RefusalCase{"silence", [] { return Samples(4000); }, {}, rx::kNoPacket, "only zeros"},
        RefusalCase{"noise", Noise, {}, rx::kNoPacket, "short training"},
        RefusalCase{"tone", Tone, {}, rx::kNoPacket, "long training"},
        RefusalCase{"cut_in_preamble", [] { return Truncated(320 + 1000); }, {}, rx::kPacketCutOff, "preamble"},
        RefusalCase{"cut_in_data", [] { return Truncated(320 + 1280 + 320 + 20 * 320); }, {}, rx::kPacketCutOff,
                    "SIGNAL announces 38 data symbols (1000 octets at 54 Mbit/s)"},
        RefusalCase{"phase_tracking_0", [] { return Packet(6, 100); }, {.phaseTracking = 0}, rx::kBadSettings,
                    "phaseTracking 0"},
        RefusalCase{"frequency_sync_4", [] { return Packet(6, 100); }, {.frequencySync = 4}, rx::kBadSettings,
                    "frequencySync 4"},
        RefusalCase{"threshold_0", [] { return Packet(6, 100); }, {.burstThresholdDb = 0.0}, rx::kBadSettings,
                    "burstThresholdDb"},
        RefusalCase{"limit_inside_preamble", [] { return Packet(6, 100); }, {.maxAnalysisTimeSec = 10e-6},
                    rx::kPacketCutOff, "maxAnalysisTimeSec"}),
    [](const auto& info) { return std::string(info.param.name); });

// A limit inside the DATA field: the symbols before it are measured, the
// PSDU is not decoded.
TEST(MaxAnalysisTime, MeasuresTheSymbolsInsideTheLimit) {
  const Samples capture = Packet(54, 1000);
  // 4 us silence + 20 us preamble and SIGNAL + 10 symbols of 4 us.
  const auto r = rx::AnalyzePacket(capture, kTesterRate, {.maxAnalysisTimeSec = 64.5e-6});
  EXPECT_EQ(r.numDataSymbols, 38);
  EXPECT_EQ(r.numAnalysedSymbols, 10);
  EXPECT_FALSE(r.psduDecoded);
  EXPECT_EQ(r.evmPerSymbol.size(), 10u);
  EXPECT_LT(10 * std::log10(r.evmAll), -25.0);
}

// The burst threshold decides where the burst starts: the short training
// rises from silence at sample 320 (80 MS/s), its first sample halved by the
// transmitter's windowing.
TEST(BurstThreshold, SetsTheStartPointer) {
  const Samples capture = Impair(MakePacket(24, 200, 3).samples, {}, 0, kTesterRate);
  const auto r = rx::AnalyzePacket(capture, kTesterRate, {});
  EXPECT_NEAR(static_cast<double>(r.burstStart), 320.0, 64.0);
  // 20 + 4 x 8 symbols (200 octets at 24 Mbit/s: 96 data bits a symbol) us.
  EXPECT_NEAR(static_cast<double>(r.burstStop), 320.0 + 80.0 * (20 + 4 * 17), 64.0);
}

// Settings change what is measured: without the long training's fine
// frequency estimate and without pilot tracking, a 100 kHz offset leaves a
// phase ramp that the defaults remove.
TEST(Settings, TrackingRemovesWhatTheCoarseEstimateLeaves) {
  const Samples capture = Impair(MakePacket(54, 600, 11).samples, {.snrDb = 35, .cfoHz = 100e3}, 11, kTesterRate);
  const auto tracked = rx::AnalyzePacket(capture, kTesterRate, {});
  const auto untracked = rx::AnalyzePacket(capture, kTesterRate, {.phaseTracking = 1, .frequencySync = 1});
  const auto wholePacket = rx::AnalyzePacket(capture, kTesterRate, {.phaseTracking = 1, .frequencySync = 3});
  std::printf("EVM tracked %.2f, untracked coarse only %.2f, untracked whole-packet sync %.2f dB\n",
              Db(tracked.evmAll), Db(untracked.evmAll), Db(wholePacket.evmAll));
  EXPECT_GT(Db(untracked.evmAll), Db(tracked.evmAll) + 3.0);
  EXPECT_LT(Db(wholePacket.evmAll), Db(untracked.evmAll));
  EXPECT_NEAR(wholePacket.freqErrHz, 100e3, 1000.0);
  EXPECT_DOUBLE_EQ(rx::AnalyzePacket(capture, kTesterRate, {.symbolTimingCorrection = 1}).clockErrPpm, 0.0);
}

}  // namespace
