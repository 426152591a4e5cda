// Accuracy of the 802.11a/g analyser against theory, on packets from the
// project's transmitter with impairments of known size. Seeds are fixed and
// printed with every figure.
#include <gtest/gtest.h>

#include <cstdio>

#include "ofdm/ofdm_test_signals.h"

namespace {

using emu::dsp::ofdm::AnalyzePacket;
using emu::dsp::ofdm::PacketAnalysis;
using emu::dsp::ofdm::RxSettings;
using namespace ofdm_test;

PacketAnalysis Analyze(const Samples& capture, double rate = kTesterRate, const RxSettings& settings = {}) {
  return AnalyzePacket(capture, rate, settings);
}

// Every rate, at 30 dB SNR and through the 20 -> 80 MS/s front end, gives
// back its PSDU bit for bit.
class EveryRate : public ::testing::TestWithParam<int> {};

TEST_P(EveryRate, DecodesThePsduAt30Db) {
  const int rate = GetParam();
  const unsigned seed = 100u + static_cast<unsigned>(rate);
  const auto tx = MakePacket(rate, 211, seed);
  const auto result = Analyze(Impair(tx.samples, {.snrDb = 30.0}, seed, kTesterRate));
  std::printf("rate %d seed %u: EVM %.2f dB\n", rate, seed, Db(result.evmAll));
  EXPECT_EQ(result.rateMbps, rate);
  EXPECT_EQ(result.lengthOctets, 211);
  EXPECT_EQ(result.numDataSymbols, tx.numDataSymbols);
  ASSERT_TRUE(result.psduDecoded);
  EXPECT_EQ(result.psduOctets, RandomPsdu(211, seed));
  EXPECT_TRUE(result.fcsOk);
}

INSTANTIATE_TEST_SUITE_P(Ofdm, EveryRate, ::testing::Values(6, 9, 12, 18, 24, 36, 48, 54),
                         [](const auto& info) { return std::to_string(info.param) + "Mbps"; });

// With white noise only, EVM follows LtfEstimateEvmTheory. The cases at
// 45 dB are analysed at 20 MS/s: the 80 -> 20 MS/s conversion's own residual
// (about -52 dB, ResidualEvm) would add 0.5 dB to -42.8 dB of noise.
struct EvmCase {
  int rateMbps;
  double snrDb;
  double sampleRate = kTesterRate;
};

class EvmAgainstTheory : public ::testing::TestWithParam<EvmCase> {};

TEST_P(EvmAgainstTheory, WithinHalfADecibel) {
  const EvmCase c = GetParam();
  constexpr int kPackets = 4;
  double all = 0.0, data = 0.0, pilot = 0.0;
  for (int p = 0; p < kPackets; ++p) {
    const unsigned seed = 1000u + static_cast<unsigned>(c.rateMbps * 100 + c.snrDb) + static_cast<unsigned>(p);
    const auto tx = MakePacket(c.rateMbps, 400, seed);
    const auto result = Analyze(Impair(tx.samples, {.snrDb = c.snrDb}, seed, c.sampleRate), c.sampleRate);
    all += result.evmAll / kPackets;
    data += result.evmData / kPackets;
    pilot += result.evmPilot / kPackets;
  }
  const EvmTheory theory = LtfEstimateEvmTheory(c.snrDb);
  std::printf("%d Mbit/s at %.0f MS/s, SNR %.0f dB (seeds from %u): EVM all %.2f (theory %.2f), data %.2f (%.2f), pilot %.2f (%.2f) dB\n",
              c.rateMbps, c.sampleRate / 1e6, c.snrDb, 1000u + static_cast<unsigned>(c.rateMbps * 100 + c.snrDb), Db(all), theory.all,
              Db(data), theory.data, Db(pilot), theory.pilot);
  EXPECT_NEAR(Db(all), theory.all, 0.5);
  EXPECT_NEAR(Db(data), theory.data, 0.5);
  EXPECT_NEAR(Db(pilot), theory.pilot, 1.0);  // 4 subcarriers only: a wider spread
}

INSTANTIATE_TEST_SUITE_P(Ofdm, EvmAgainstTheory,
                         ::testing::Values(EvmCase{6, 10}, EvmCase{6, 20}, EvmCase{6, 30}, EvmCase{6, 45, kCoreRate},
                                           EvmCase{54, 25}, EvmCase{54, 35}, EvmCase{54, 45, kCoreRate}),
                         [](const auto& info) {
                           return std::to_string(info.param.rateMbps) + "Mbps_" +
                                  std::to_string(static_cast<int>(info.param.snrDb)) + "dB";
                         });

// Channel-estimate mode 2 against RefinedEstimateEvmTheory: BPSK at 15 dB
// and 64-QAM at 30 dB, where decisions are wrong less than once in 10^10,
// 400-octet packets (135 and 15 DATA symbols).
TEST(RefinedChannelEstimate, EvmWithinHalfADecibelOfTheory) {
  const struct {
    int rateMbps;
    double snrDb;
  } cases[] = {{6, 15.0}, {54, 30.0}};
  for (const auto& c : cases) {
    constexpr int kPackets = 4;
    RxSettings settings;
    settings.channelEstimate = 2;
    double all = 0.0, data = 0.0, pilot = 0.0;
    int symbols = 0;
    for (int p = 0; p < kPackets; ++p) {
      const unsigned seed = 2000u + static_cast<unsigned>(c.rateMbps * 10 + p);
      const auto tx = MakePacket(c.rateMbps, 400, seed);
      const auto r = Analyze(Impair(tx.samples, {.snrDb = c.snrDb}, seed, kTesterRate), kTesterRate, settings);
      all += r.evmAll / kPackets;
      data += r.evmData / kPackets;
      pilot += r.evmPilot / kPackets;
      symbols = r.numDataSymbols;
    }
    const EvmTheory theory = RefinedEstimateEvmTheory(c.snrDb, symbols);
    const EvmTheory mode1 = LtfEstimateEvmTheory(c.snrDb);
    std::printf("mode 2, %d Mbit/s (%d symbols), SNR %.0f dB: EVM all %.2f (theory %.2f; mode 1 theory %.2f), "
                "data %.2f (%.2f), pilot %.2f (%.2f) dB\n",
                c.rateMbps, symbols, c.snrDb, Db(all), theory.all, mode1.all, Db(data), theory.data, Db(pilot),
                theory.pilot);
    EXPECT_NEAR(Db(all), theory.all, 0.5) << c.rateMbps;
    EXPECT_NEAR(Db(data), theory.data, 0.5) << c.rateMbps;
    EXPECT_NEAR(Db(pilot), theory.pilot, 1.0) << c.rateMbps;  // 4 subcarriers only
  }
}

// An ideal packet: what is left is the analyser's own floor, with and
// without the 20 <-> 80 MS/s conversions.
TEST(ResidualEvm, IdealPacketBelowMinus50Db) {
  const auto tx = MakePacket(54, 1000, 7);
  for (const double rate : {kCoreRate, kTesterRate}) {
    const auto result = Analyze(Impair(tx.samples, {}, 0, rate), rate);
    std::printf("ideal 54 Mbit/s at %.0f MS/s: EVM %.1f dB\n", rate / 1e6, Db(result.evmAll));
    EXPECT_LT(Db(result.evmAll), -50.0);
    EXPECT_TRUE(result.fcsOk);
  }
}

// The longest packet (4095 octets at 6 Mbit/s: 1366 symbols, 5.5 ms) from a
// transmitter whose clock is 40 ppm off, carrier and symbol clock from the
// same reference (IEEE 802.11-2016 17.3.9.5): its symbols arrive up to 4.4
// samples early or late by its end, inside the 8 samples the FFT window
// keeps from the guard's edge, so tracking the drift in phase is all it
// takes. Theory then allows the EVM of white noise (LtfEstimateEvmTheory)
// plus the drift residual, below -45 dB at 20 MS/s and so 0.03 dB at 30 dB:
// within 0.6 dB, three standard deviations of one packet's channel-estimate
// noise (52 subcarriers: EVM^2 = sigma^2 (1 + 0.5 X + ...), X of relative
// spread 1/sqrt(52) = 14 %, 0.2 dB). The last tenth of the packet measures
// as the first (each 137 symbols: 0.05 dB of spread): without tracking the
// end of the packet did not decode at all.
TEST(LongPacket, LargeClockErrorIsTrackedToTheEnd) {
  const auto tx = MakePacket(6, 4095, 31);
  const double theoryDb = LtfEstimateEvmTheory(30.0).all;
  for (const double ppm : {40.0, -40.0}) {
    Impairments imp{.snrDb = 30.0, .cfoHz = ppm * 1e-6 * 5.2e9, .clockPpm = ppm};
    const auto r = Analyze(Impair(tx.samples, imp, 32, kCoreRate), kCoreRate);
    ASSERT_EQ(r.evmPerSymbol.size(), 1366u);
    const auto tenth = [&](std::size_t first) {
      double sum = 0.0;
      for (std::size_t n = first; n < first + 137; ++n) sum += r.evmPerSymbol[n];
      return Db(sum / 137.0);
    };
    const double firstDb = tenth(0), lastDb = tenth(1366 - 137);
    std::printf("%+.0f ppm: EVM %.2f dB (theory %.2f), first tenth %.2f, last tenth %.2f dB, clock %.3f ppm, freq %.0f Hz\n",
                ppm, Db(r.evmAll), theoryDb, firstDb, lastDb, r.clockErrPpm, r.freqErrHz);
    EXPECT_TRUE(r.fcsOk) << ppm;
    EXPECT_NEAR(Db(r.evmAll), theoryDb, 0.6) << ppm;
    EXPECT_NEAR(lastDb, firstDb, 0.3) << ppm;
    EXPECT_NEAR(r.clockErrPpm, ppm, 1.0);
    EXPECT_NEAR(r.freqErrHz, imp.cfoHz, 1000.0);
  }
}

struct ImpairmentCase {
  const char* name;
  Impairments impairments;
};

class Impaired : public ::testing::TestWithParam<ImpairmentCase> {};

// Each impairment is measured as configured, within the analyser's stated
// accuracy, on a 54 Mbit/s packet at 35 dB SNR.
TEST_P(Impaired, MeasuredAsConfigured) {
  Impairments imp = GetParam().impairments;
  imp.snrDb = 35.0;
  const unsigned seed = 77;
  const auto tx = MakePacket(54, 1500, seed);
  const auto r = Analyze(Impair(tx.samples, imp, seed, kTesterRate));
  std::printf("%s (seed %u): freq %.1f Hz, clock %.3f ppm, IQ %.4f dB %.3f deg, DC bin %.2f dBc, EVM %.2f dB\n",
              GetParam().name, seed, r.freqErrHz, r.clockErrPpm, 20 * std::log10(r.iqGain), r.iqPhaseDeg,
              Db(std::norm(r.channel[0]) / [&] {
                double sum = 0.0;
                for (std::size_t b = 1; b < 64; ++b) sum += std::norm(r.channel[b]);
                return sum;
              }()),
              Db(r.evmAll));
  EXPECT_TRUE(r.fcsOk);
  EXPECT_NEAR(r.freqErrHz, imp.cfoHz, 1000.0);
  EXPECT_NEAR(r.clockErrPpm, imp.clockPpm, 1.0);
  EXPECT_NEAR(20 * std::log10(r.iqGain), imp.iqGainDb, 0.05);
  EXPECT_NEAR(r.iqPhaseDeg, imp.iqPhaseDeg, 0.5);
  if (std::isfinite(imp.dcDbc)) {
    double total = 0.0;
    for (std::size_t b = 1; b < 64; ++b) total += std::norm(r.channel[b]);
    EXPECT_NEAR(Db(std::norm(r.channel[0]) / total), imp.dcDbc, 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ofdm, Impaired,
    ::testing::Values(ImpairmentCase{"cfo_minus_200kHz", {.cfoHz = -200e3}},
                      ImpairmentCase{"cfo_plus_200kHz", {.cfoHz = 200e3}},
                      ImpairmentCase{"cfo_37kHz", {.cfoHz = 37.5e3}},
                      ImpairmentCase{"clock_plus_40ppm", {.clockPpm = 40.0}},
                      ImpairmentCase{"clock_minus_20ppm", {.cfoHz = -48e3, .clockPpm = -20.0}},
                      ImpairmentCase{"iq_gain_and_phase", {.iqGainDb = 0.5, .iqPhaseDeg = 2.0}},
                      ImpairmentCase{"iq_negative", {.iqGainDb = -1.0, .iqPhaseDeg = -3.0}},
                      ImpairmentCase{"dc_minus_30dBc", {.dcDbc = -30.0}},
                      ImpairmentCase{"dc_minus_20dBc_with_offset", {.cfoHz = 60e3, .dcDbc = -20.0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
