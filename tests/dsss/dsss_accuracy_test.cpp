// Accuracy of the 802.11b analyser on packets of known impairments. Seeds
// are fixed and printed with every figure.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dsss/dsss_test_signals.h"

namespace {

using namespace dsss_test;
using dsss::Rate;

struct RateCase {
  Rate rate;
  bool longPreamble;
};

class EveryRate : public ::testing::TestWithParam<RateCase> {};

// Every rate with both preambles gives its PSDU back bit for bit at 20 dB
// SNR, with a carrier offset of tens of kHz and an unlocked clock.
TEST_P(EveryRate, DecodesThePsduAt20Db) {
  const RateCase c = GetParam();
  const unsigned seed = 200u + static_cast<unsigned>(c.rate) * 2u + (c.longPreamble ? 1u : 0u);
  const auto tx = MakePacket(c.rate, c.longPreamble, 120, seed);
  const auto rx = Analyze(Impair(tx.samples, {.snrDb = 20.0, .cfoHz = 37e3, .clockPpm = 12.0}, seed));
  std::printf("rate %.1f %s seed %u: EVM %.2f dB, peak %.3f, CFO %.0f Hz, clock %.1f ppm\n", dsss::Info(c.rate).mbps,
              c.longPreamble ? "long" : "short", seed, Db20(rx.evmRms), rx.evmPeak, rx.freqErrHz, rx.clockErrPpm);
  EXPECT_EQ(rx.longPreamble, c.longPreamble);
  ASSERT_TRUE(rx.headerCrcOk);
  EXPECT_EQ(rx.rate, c.rate);
  EXPECT_EQ(rx.octets, 120);
  ASSERT_TRUE(rx.psduComplete);
  EXPECT_EQ(rx.psduBits, dsss::PsduBits(RandomPsdu(120, seed)));
  EXPECT_TRUE(rx.fcsOk);
  EXPECT_EQ(rx.scramblerSeed, c.longPreamble ? dsss::kLongScramblerSeed : dsss::kShortScramblerSeed);
  EXPECT_NEAR(rx.freqErrHz, 37e3, 1e3);
}

INSTANTIATE_TEST_SUITE_P(Dsss, EveryRate,
                         ::testing::Values(RateCase{Rate::k1Mbps, true}, RateCase{Rate::k2Mbps, true},
                                           RateCase{Rate::k2Mbps, false}, RateCase{Rate::k5_5Mbps, true},
                                           RateCase{Rate::k5_5Mbps, false}, RateCase{Rate::k11Mbps, true},
                                           RateCase{Rate::k11Mbps, false}),
                         [](const auto& info) {
                           return "R" + std::to_string(static_cast<int>(info.param.rate)) +
                                  (info.param.longPreamble ? "Long" : "Short");
                         });

}  // namespace

namespace {

// White noise alone: the chip instants carry the noise of the 20 MHz front
// end, sigma^2 = P / SNR, against chips of power P / 0.875 (the raised-cosine
// pulse's energy per chip is 0.875 of its peak): EVM^2 = 0.875 / SNR.
TEST(DsssAccuracy, EvmAgainstTheory) {
  struct Case {
    Rate rate;
    double snrDb;
  };
  for (const Case c : {Case{Rate::k11Mbps, 10.0}, Case{Rate::k11Mbps, 20.0}, Case{Rate::k11Mbps, 35.0},
                       Case{Rate::k1Mbps, 15.0}, Case{Rate::k5_5Mbps, 30.0}}) {
    const unsigned seed = 300u + static_cast<unsigned>(c.snrDb) + static_cast<unsigned>(c.rate) * 100u;
    const auto tx = MakePacket(c.rate, true, 200, seed);
    const auto rx = Analyze(Impair(tx.samples, {.snrDb = c.snrDb, .cfoHz = -21e3}, seed));
    const double theory = -c.snrDb + 10.0 * std::log10(0.875);
    std::printf("rate %.1f SNR %.0f dB seed %u: EVM %.2f dB, theory %.2f dB, peak %.3f\n", dsss::Info(c.rate).mbps,
                c.snrDb, seed, Db20(rx.evmRms), theory, rx.evmPeak);
    EXPECT_NEAR(Db20(rx.evmRms), theory, 0.5) << c.snrDb;
    EXPECT_TRUE(rx.fcsOk);
  }
}

// Carrier offset up to +-100 kHz within 1 kHz, with the chip clock locked
// to it (25 ppm at 2.4 GHz is 60 kHz); the clock error and lockedClock
// follow when the carrier is known.
TEST(DsssAccuracy, FrequencyAndClock) {
  constexpr double kCarrier = 2.412e9;
  for (const double cfo : {-100e3, -40e3, 0.0, 55e3, 100e3}) {
    const unsigned seed = 400u + static_cast<unsigned>(std::abs(cfo) / 1e3);
    const double ppm = cfo / kCarrier * 1e6;
    const auto tx = MakePacket(Rate::k11Mbps, cfo >= 0.0, 1000, seed);
    const auto rx = Analyze(Impair(tx.samples, {.snrDb = 25.0, .cfoHz = cfo, .clockPpm = ppm}, seed), {}, kCarrier);
    std::printf("CFO %.0f Hz seed %u: measured %.0f Hz, clock %.2f ppm (%.2f), locked %d\n", cfo, seed, rx.freqErrHz,
                rx.clockErrPpm, ppm, rx.lockedClock ? 1 : 0);
    EXPECT_NEAR(rx.freqErrHz, cfo, 1e3);
    EXPECT_NEAR(rx.clockErrPpm, ppm, 3.0);
    EXPECT_TRUE(rx.lockedClock);
    ASSERT_FALSE(rx.freqVectorHz.empty());
    for (double f : rx.freqVectorHz) EXPECT_NEAR(f, cfo, 5e3);
    EXPECT_TRUE(rx.fcsOk);
  }
  // A clock 20 ppm away from what the carrier offset implies is not locked.
  const auto tx = MakePacket(Rate::k11Mbps, true, 1000, 450);
  const auto rx = Analyze(Impair(tx.samples, {.snrDb = 30.0, .cfoHz = 20e3, .clockPpm = 28.0}, 450), {}, kCarrier);
  std::printf("unlocked seed 450: clock %.2f ppm, CFO %.0f Hz\n", rx.clockErrPpm, rx.freqErrHz);
  EXPECT_NEAR(rx.clockErrPpm, 28.0, 3.0);
  EXPECT_FALSE(rx.lockedClock);
}

// LO leakage within 1 dB of what was put in, whether or not the analysis
// removes it; removing it takes it out of the EVM.
TEST(DsssAccuracy, LoLeakageAndDcRemoval) {
  for (const double dbc : {-35.0, -25.0, -15.0}) {
    const unsigned seed = 500u + static_cast<unsigned>(-dbc);
    const auto tx = MakePacket(Rate::k11Mbps, true, 600, seed);
    const auto signal = Impair(tx.samples, {.snrDb = 30.0, .cfoHz = 30e3, .dcDbc = dbc}, seed);
    const auto removed = Analyze(signal);
    const auto kept = Analyze(signal, {.dcRemoval = 0});
    std::printf("LO %.0f dBc seed %u: measured %.2f / %.2f dBc, EVM %.2f / %.2f dB\n", dbc, seed, removed.loLeakageDbc,
                kept.loLeakageDbc, Db20(removed.evmRms), Db20(kept.evmRms));
    EXPECT_NEAR(removed.loLeakageDbc, dbc, 1.0);
    EXPECT_NEAR(kept.loLeakageDbc, dbc, 1.0);
    EXPECT_GT(Db20(kept.evmRms), Db20(removed.evmRms) + (dbc > -20.0 ? 3.0 : 0.0));
  }
}

// IQ imbalance of the modulator, measured on the CCK chips.
TEST(DsssAccuracy, IqImbalance) {
  const auto tx = MakePacket(Rate::k11Mbps, false, 800, 600);
  const auto rx = Analyze(Impair(tx.samples, {.snrDb = 35.0, .cfoHz = 12e3, .iqGainDb = 0.8, .iqPhaseDeg = 3.0}, 600));
  std::printf("IQ seed 600: gain %.3f dB, phase %.2f deg\n", 20 * std::log10(rx.iqGain), rx.iqPhaseDeg);
  ASSERT_TRUE(rx.iqKnown);
  EXPECT_NEAR(20 * std::log10(rx.iqGain), 0.8, 0.1);
  EXPECT_NEAR(rx.iqPhaseDeg, 3.0, 0.5);
}

}  // namespace
