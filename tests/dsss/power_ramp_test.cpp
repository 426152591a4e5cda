// The power ramp against the 2 µs limits of 16.3.7.7, on packets whose
// ramps are known: 1 µs passes and 3 µs fails, on and off, and the measured
// 10 %-90 % times are within 0.1 µs of the configured ones.
#include <gtest/gtest.h>

#include <cstdio>

#include "dsp/analysis_failure.h"
#include "dsss/dsss_test_signals.h"
#include "wlan/dsss/power_ramp.h"

namespace {

using namespace dsss_test;
using dsss::MeasurePowerRamp;
using dsss::RampShape;

Samples RampedPacket(double onUs, double offUs, RampShape shape, dsss::Rate rate, unsigned seed) {
  dsss::TxConfig c;
  c.rate = rate;
  c.psdu = RandomPsdu(60, seed);
  c.rampOn = {onUs * 1e-6, shape};
  c.rampOff = {offUs * 1e-6, shape};
  return Impair(dsss::Transmit(c).samples, {.snrDb = 35.0, .cfoHz = 25e3}, seed);
}

// One packet's ramp times scatter with the chips' envelope (BPSK chips
// pass through zero) by up to a quarter of a microsecond; the mean over
// packets, as the library averages them, is within 0.1 µs for the
// raised-cosine ramps the analysis models, and reads about 4 % short for a
// ramp linear in amplitude (within 0.15 µs at 3 µs).
TEST(PowerRamp, TimesAndVerdicts) {
  struct Case {
    double onUs, offUs;
    RampShape shape;
    dsss::Rate rate;
  };
  const Case cases[] = {{1.0, 3.0, RampShape::kRaisedCosine, dsss::Rate::k11Mbps},
                        {3.0, 1.0, RampShape::kLinear, dsss::Rate::k1Mbps},
                        {1.5, 0.6, RampShape::kRaisedCosine, dsss::Rate::k5_5Mbps}};
  constexpr int kPackets = 8;
  unsigned seed = 700;
  for (const Case& c : cases) {
    double onSum = 0.0, offSum = 0.0;
    for (int p = 0; p < kPackets; ++p) {
      ++seed;
      const auto r = MeasurePowerRamp(RampedPacket(c.onUs, c.offUs, c.shape, c.rate, seed), kRate, 0.2e-6);
      std::printf("ramps %.1f/%.1f us seed %u: on %.3f us, off %.3f us\n", c.onUs, c.offUs, seed,
                  r.on.durationSec * 1e6, r.off.durationSec * 1e6);
      EXPECT_NEAR(r.on.durationSec, c.onUs * 1e-6, 0.3e-6);
      EXPECT_NEAR(r.off.durationSec, c.offUs * 1e-6, 0.3e-6);
      EXPECT_EQ(r.on.durationSec <= dsss::kRampLimitSec, c.onUs < 2.0);
      EXPECT_EQ(r.off.durationSec <= dsss::kRampLimitSec, c.offUs < 2.0);
      ASSERT_EQ(r.on.maskX.size(), 4U);
      EXPECT_NEAR(r.on.maskX[2] - r.on.maskX[1], dsss::kRampLimitSec, 1e-12);
      EXPECT_EQ(r.on.timeSec.size(), r.on.averageMw.size());
      onSum += r.on.durationSec;
      offSum += r.off.durationSec;
    }
    std::printf("ramps %.1f/%.1f us: mean on %.3f us, off %.3f us\n", c.onUs, c.offUs, onSum / kPackets * 1e6,
                offSum / kPackets * 1e6);
    const double tolerance = c.shape == RampShape::kLinear ? 0.15e-6 : 0.1e-6;
    EXPECT_NEAR(onSum / kPackets, c.onUs * 1e-6, tolerance);
    EXPECT_NEAR(offSum / kPackets, c.offUs * 1e-6, tolerance);
  }
}

TEST(PowerRamp, RefusesABurstCutByTheCapture) {
  Samples s = RampedPacket(1.0, 1.0, RampShape::kRaisedCosine, dsss::Rate::k11Mbps, 750);
  s.erase(s.begin(), s.begin() + 1000);  // starts inside the burst
  try {
    MeasurePowerRamp(s, kRate, 0.2e-6);
    FAIL() << "no refusal";
  } catch (const emu::dsp::AnalysisFailure& f) {
    EXPECT_EQ(f.Code(), 40);
    EXPECT_NE(std::string(f.what()).find("outside the capture"), std::string::npos);
  }
}

}  // namespace
