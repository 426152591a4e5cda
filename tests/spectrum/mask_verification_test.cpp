// The mask verification core on synthetic spectra: a floor far below every
// mask, the peak at the carrier, and probe points whose margins are known.
#include "spectrum/mask_verification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "frame/call_frame.h"
#include "frame/call_frame.h"
#include "spectrum/segment_masks.h"
#include "zr6050ext/zr6050ext.h"


namespace zr6050ext {
namespace {

constexpr double kFloorDbm = -100.0;

struct Spectrum {
  std::vector<double> freqHz;
  std::vector<double> powerDbm;

  // Points from firstMHz to lastMHz every stepMHz, all at the floor except
  // the carrier, which holds the peak.
  Spectrum(double firstMHz, double lastMHz, double stepMHz, double peakDbm = 0.0) {
    const int n = static_cast<int>(std::lround((lastMHz - firstMHz) / stepMHz)) + 1;
    for (int i = 0; i < n; ++i) {
      freqHz.push_back((firstMHz + i * stepMHz) * 1e6);
      powerDbm.push_back(kFloorDbm);
    }
    Set(0.0, peakDbm);
  }
  int IndexOf(double offsetMHz) const {
    for (std::size_t i = 0; i < freqHz.size(); ++i) {
      if (std::fabs(freqHz[i] / 1e6 - offsetMHz) < 1e-9) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no point at " << offsetMHz << " MHz";
    return 0;
  }
  void Set(double offsetMHz, double dbm) { powerDbm[IndexOf(offsetMHz)] = dbm; }
  int Count() const { return static_cast<int>(freqHz.size()); }
};

MaskVerdict Verify(const Spectrum& s, int maskType, double obwFraction = 0.99) {
  const MaskChoice masks = SelectMasks(maskType);
  std::vector<double> linearMw(s.freqHz.size());
  return VerifySpectrumAgainstMask(s.freqHz.data(), s.powerDbm.data(), s.Count(), masks,
                                   obwFraction, linearMw.data());
}

struct ProbeCase {
  const char* name;
  int maskType;
  double spanMHz;  // the axis runs from -span to +span every 0.5 MHz
  double peakDbm;
  double probeMHz;
  double probeDbm;
  int position;  // in the probe's side list
  double marginDb;
  int expectedEntries;  // per side
};
void PrintTo(const ProbeCase& c, std::ostream* os) { *os << c.name; }

class StandardMaskProbe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(StandardMaskProbe, ReportsTheProbeAsTheWorstPointOfItsSegment) {
  const ProbeCase& c = GetParam();
  Spectrum s(-c.spanMHz, c.spanMHz, 0.5, c.peakDbm);
  s.Set(c.probeMHz, c.probeDbm);
  const MaskVerdict v = Verify(s, c.maskType);

  const SideSegments& side = c.probeMHz < 0 ? v.lower : v.upper;
  const SideSegments& other = c.probeMHz < 0 ? v.upper : v.lower;
  ASSERT_EQ(side.count, c.expectedEntries);
  EXPECT_EQ(other.count, c.expectedEntries);
  EXPECT_DOUBLE_EQ(side.entries[c.position].freqMHz, c.probeMHz);
  EXPECT_NEAR(side.entries[c.position].marginDb, c.marginDb, 1e-9);
  const int violations = c.marginDb > 0 ? 1 : 0;
  EXPECT_EQ(v.violationCount, violations);
  EXPECT_DOUBLE_EQ(v.violationPercent, violations * 100.0 / s.Count());
  EXPECT_EQ(v.pass, violations == 0);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, StandardMaskProbe,
    ::testing::Values(
        // 10 MHz lies halfway down the 9..11 MHz slope: -10 dBr.
        ProbeCase{"ag_slope_A", MASK_11AG, 40, 0, 10.0, -5.0, 0, 5.0, 4},
        ProbeCase{"ag_lower_slope_A", MASK_11AG, 40, 0, -10.0, -5.0, 0, 5.0, 4},
        // Exactly 9 MHz already belongs to A; exactly 11 MHz to B.
        ProbeCase{"ag_9MHz_in_A", MASK_11AG, 40, 0, 9.0, -1.0, 0, -1.0, 4},
        ProbeCase{"ag_11MHz_in_B", MASK_11AG, 40, 0, 11.0, -25.0, 1, -5.0, 4},
        ProbeCase{"ag_20MHz_in_C", MASK_11AG, 40, 0, 20.0, -30.0, 2, -2.0, 4},
        // Beyond the last point the mask stays flat.
        ProbeCase{"ag_beyond_D", MASK_11AG, 40, 0, 35.0, -38.0, 3, 2.0, 4},
        ProbeCase{"ag_on_mask_no_violation", MASK_11AG, 40, 0, 35.0, -40.0, 3, 0.0, 4},
        // The mask sits at the peak, not at 0 dBm.
        ProbeCase{"ag_relative_to_peak", MASK_11AG, 40, 10, 35.0, -28.0, 3, 2.0, 4},
        ProbeCase{"n20_beyond_D", MASK_11N_20M, 40, 0, 35.0, -43.0, 3, 2.0, 4},
        ProbeCase{"n40_slope_A", MASK_11N_40M, 70, 0, 20.0, -12.0, 0, -2.0, 4},
        ProbeCase{"n40_beyond_D", MASK_11N_40M, 70, 0, -65.0, -44.0, 3, 1.0, 4},
        // 802.11b: 11..22 MHz at -30 dBr reported as A, beyond 22 MHz at
        // -50 dBr as B; the step points themselves start their segments.
        ProbeCase{"b_first_segment", MASK_11B, 40, 0, 15.0, -28.0, 0, 2.0, 2},
        ProbeCase{"b_11MHz_first_segment", MASK_11B, 40, 0, 11.0, -31.0, 0, -1.0, 2},
        ProbeCase{"b_22MHz_second_segment", MASK_11B, 40, 0, -22.0, -49.0, 1, 1.0, 2},
        ProbeCase{"b_second_segment", MASK_11B, 40, 0, 25.0, -52.0, 1, -2.0, 2}));

TEST(MaskVerification, PointsInsideTheChannelAreNeverTested) {
  Spectrum s(-8.5, 8.5, 0.5);
  s.Set(8.5, 0.0);
  const MaskVerdict v = Verify(s, MASK_11AG);
  EXPECT_EQ(v.lower.count, 0);
  EXPECT_EQ(v.upper.count, 0);
  EXPECT_EQ(v.violationCount, 0);
  EXPECT_TRUE(v.pass);
}

TEST(MaskVerification, SidesKeepIndependentLists) {
  // Reaches segment D (30 MHz) above the carrier only.
  Spectrum s(-25, 35, 0.5);
  const MaskVerdict v = Verify(s, MASK_11AG);
  EXPECT_EQ(v.lower.count, 3);
  ASSERT_EQ(v.upper.count, 4);
  EXPECT_GE(v.upper.entries[3].freqMHz, 30.0);
}

TEST(MaskVerification, MiddleIndexBelongsToTheLowerSide) {
  // 91 points from -5 MHz: index 45 (= count / 2) is +17.5 MHz, in segment B
  // above the carrier but filed on the lower side; index 46 is upper.
  Spectrum s(-5, 40, 0.5);
  ASSERT_EQ(s.IndexOf(17.5), s.Count() / 2);
  s.Set(17.5, -21.0);
  s.Set(18.0, -22.0);
  const MaskVerdict v = Verify(s, MASK_11AG);
  // Lower side: A and B (up to 17.5 MHz). Upper side: B, C and D, listed
  // from the first position.
  ASSERT_EQ(v.lower.count, 2);
  ASSERT_EQ(v.upper.count, 3);
  const double levelAt17p5 = -20.0 + (-8.0 / 9.0) * 6.5;
  EXPECT_DOUBLE_EQ(v.lower.entries[1].freqMHz, 17.5);
  EXPECT_NEAR(v.lower.entries[1].marginDb, -21.0 - levelAt17p5, 1e-9);
  EXPECT_DOUBLE_EQ(v.upper.entries[0].freqMHz, 18.0);
}

TEST(MaskVerification, OffsetsFollowTheFirstStepButReportEachPointsOwnFrequency) {
  // The axis says 20, 21, 22, 50 MHz; walked from the first step the last
  // point sits at 23 MHz, in segment C (-31.6 dBr), not at 50 MHz in D.
  const std::vector<double> freqHz{20e6, 21e6, 22e6, 50e6};
  const std::vector<double> powerDbm{0.0, -100.0, -100.0, -30.0};
  std::vector<double> linearMw(4);
  const MaskVerdict v = VerifySpectrumAgainstMask(freqHz.data(), powerDbm.data(), 4,
                                                  SelectMasks(MASK_11AG), 0.99, linearMw.data());
  ASSERT_EQ(v.upper.count, 1);
  EXPECT_DOUBLE_EQ(v.upper.entries[0].freqMHz, 50.0);
  EXPECT_NEAR(v.upper.entries[0].marginDb, 1.6, 1e-9);
}

TEST(MaskVerification, EqualMarginsKeepTheLowerIndex) {
  Spectrum s(-40, 40, 0.5);
  for (double f : {-36.0, -32.0, 32.0, 36.0}) s.Set(f, -37.0);
  const MaskVerdict v = Verify(s, MASK_11AG);
  ASSERT_EQ(v.lower.count, 4);
  ASSERT_EQ(v.upper.count, 4);
  EXPECT_DOUBLE_EQ(v.lower.entries[3].freqMHz, -36.0);
  EXPECT_DOUBLE_EQ(v.upper.entries[3].freqMHz, 32.0);
  EXPECT_DOUBLE_EQ(v.upper.entries[3].marginDb, 3.0);
  EXPECT_EQ(v.violationCount, 4);
  EXPECT_DOUBLE_EQ(v.violationPercent, 4 * 100.0 / 161);
  EXPECT_FALSE(v.pass);
}

TEST(MaskVerification, InvalidMaskTypeRaisesCodeOne) {
  for (int type : {-1, 6}) {
    EXPECT_THROW(SelectMasks(type), Failure);
    EXPECT_EQ(zr6050ext::LastErrorCode(), 1);
    EXPECT_STREQ(zr6050ext::LastErrorMessage(), "Error: Invalid mask type\n");
  }
}

// 8 points 1 MHz apart holding 1, 1, 10, 100, 100, 10, 1, 1 mW (224 mW).
struct ObwCase {
  double fraction;
  int low;
  int high;
};
void PrintTo(const ObwCase& c, std::ostream* os) { *os << "fraction " << c.fraction; }

class OccupiedBandwidth : public ::testing::TestWithParam<ObwCase> {};

TEST_P(OccupiedBandwidth, WalksInFromBothEndsUntilTheOutsidePowerExceedsTheShare) {
  const std::vector<double> freqHz{-3.5e6, -2.5e6, -1.5e6, -0.5e6, 0.5e6, 1.5e6, 2.5e6, 3.5e6};
  const std::vector<double> linear{1, 1, 10, 100, 100, 10, 1, 1};
  const BandwidthEdges e = OccupiedBandwidthEdges(linear.data(), 8, 224.0, GetParam().fraction);
  EXPECT_EQ(e.low, GetParam().low);
  EXPECT_EQ(e.high, GetParam().high);

  // Through the whole verification, from dBm and with the total it sums.
  const std::vector<double> powerDbm{0, 0, 10, 20, 20, 10, 0, 0};
  std::vector<double> linearMw(8, -1.0);
  const MaskChoice masks = SelectMasks(MASK_11AG);
  const MaskVerdict v = VerifySpectrumAgainstMask(freqHz.data(), powerDbm.data(), 8, masks,
                                                  GetParam().fraction, linearMw.data());
  // dBm to mW goes through e^(x ln10 / 10): equal to the powers of ten
  // within a few ulps, not always to the last bit.
  for (std::size_t i = 0; i < linear.size(); ++i) EXPECT_DOUBLE_EQ(linearMw[i], linear[i]) << i;
  EXPECT_DOUBLE_EQ(v.obwStartMHz, freqHz[GetParam().low] / 1e6);
  EXPECT_DOUBLE_EQ(v.obwStopMHz, freqHz[GetParam().high] / 1e6);
  EXPECT_DOUBLE_EQ(v.obwMHz, (freqHz[GetParam().high] - freqHz[GetParam().low]) / 1e6);
}

INSTANTIATE_TEST_SUITE_P(HandComputed, OccupiedBandwidth,
                         ::testing::Values(
                             // 1.12 mW each side: one point of 1 mW stays outside.
                             ObwCase{0.99, 1, 6},
                             // 11.2 mW each side: 1 + 1 stays outside, 1 + 1 + 10 exceeds it.
                             ObwCase{0.9, 2, 5},
                             // 112 mW each side: a sum equal to the share keeps walking, and each
                             // walk stops at the middle point (index 4).
                             ObwCase{0.0, 4, 4}));

// ---- Long spectra against the verification spelled out point by point ----
// The verification takes its points in runs and blocks; the definition it
// must match walks them one at a time: the segment of a point is the last
// break point at or below its offset, its margin is its power less the
// interpolated mask level and the peak, each side keeps the first point of
// the highest margin per segment. Spectra of 16 001 points make runs of
// thousands of points; powers on a 0.5 dB grid make equal margins in the
// flat segments, and a few points of no power (-inf dBm) join them.

struct Expected {
  SideSegments lower;
  SideSegments upper;
  int violations = 0;
  BandwidthEdges obw;
};

Expected VerifyPointByPoint(const std::vector<double>& freqHz, const std::vector<double>& powerDbm,
                            const SegmentMask& upper, const SegmentMask& lower, double obwFraction) {
  const int n = static_cast<int>(freqHz.size());
  double peak = powerDbm[0];
  for (double p : powerDbm) peak = std::max(peak, p);
  struct Worst {
    double margin;
    int index = -1;
  };
  Worst worst[2][4];
  Expected e;
  double offset = freqHz[0] / 1e6;
  const double step = (freqHz[1] - freqHz[0]) / 1e6;
  for (int i = 0; i < n; ++i, offset += step) {
    const SegmentMask& mask = offset < 0.0 ? lower : upper;
    const double a = std::fabs(offset);
    std::size_t k = 0;
    while (k + 1 < mask.size() && mask[k + 1].freqOffsetMHz <= a) ++k;
    if (k == 0) continue;
    double level = mask[k].levelDb;
    if (k + 1 < mask.size()) {
      level += (mask[k + 1].levelDb - mask[k].levelDb) / (mask[k + 1].freqOffsetMHz - mask[k].freqOffsetMHz) *
               (a - mask[k].freqOffsetMHz);
    }
    const double margin = powerDbm[static_cast<std::size_t>(i)] - (level + peak);
    Worst& w = worst[i > n / 2 ? 1 : 0][k - 1];
    if (w.index < 0 || margin > w.margin) w = {margin, i};
    if (margin > 0.0) ++e.violations;
  }
  for (int side = 0; side < 2; ++side) {
    SideSegments& list = side == 0 ? e.lower : e.upper;
    for (const Worst& w : worst[side]) {
      if (w.index >= 0) list.entries[list.count++] = {freqHz[static_cast<std::size_t>(w.index)] / 1e6, w.margin};
    }
  }
  std::vector<double> mw;
  double total = 0.0;
  for (double p : powerDbm) total += mw.emplace_back(std::pow(10.0, p / 10.0));
  const double outside = total * (1.0 - obwFraction) / 2.0;
  double sum = 0.0;
  for (e.obw.low = 0; e.obw.low < n / 2 && (sum += mw[static_cast<std::size_t>(e.obw.low)]) <= outside;) ++e.obw.low;
  sum = 0.0;
  for (e.obw.high = n - 1; e.obw.high > n / 2 && (sum += mw[static_cast<std::size_t>(e.obw.high)]) <= outside;) {
    --e.obw.high;
  }
  return e;
}

struct LongSpectrumCase {
  const char* name;
  SegmentMask upper;
  SegmentMask lower;  // empty: the upper mask on both sides
  double firstMHz;    // 16 001 points from here every stepMHz
  double stepMHz;
};
void PrintTo(const LongSpectrumCase& c, std::ostream* os) { *os << c.name; }

class LongSpectrum : public ::testing::TestWithParam<LongSpectrumCase> {};

TEST_P(LongSpectrum, MatchesThePointByPointVerification) {
  const LongSpectrumCase& c = GetParam();
  constexpr int kPoints = 16001;
  std::vector<double> freqHz, powerDbm;
  std::uint32_t state = 2024u;
  for (int i = 0; i < kPoints; ++i) {
    const double f = c.firstMHz + i * c.stepMHz;
    state = state * 1664525u + 1013904223u;
    // Flat to 9 MHz, then 2.5 dB per MHz down to -60 dBr, with +-3 dB of
    // ripple: close enough to the masks to cross them here and there.
    const double shape = std::max(-60.0, -2.5 * std::max(0.0, std::fabs(f) - 9.0));
    const double ripple = static_cast<double>(state >> 29) - 3.0;  // -3 .. +4 dB
    freqHz.push_back(f * 1e6);
    powerDbm.push_back(std::round(2.0 * (-20.0 + shape + ripple)) / 2.0);
    if (i % 4999 == 17) powerDbm.back() = -HUGE_VAL;
  }
  const MaskChoice masks{&c.upper, &c.lower, false};
  std::vector<double> linearMw(kPoints);
  const MaskVerdict v = VerifySpectrumAgainstMask(freqHz.data(), powerDbm.data(), kPoints, masks, 0.99,
                                                  linearMw.data());
  const Expected e = VerifyPointByPoint(freqHz, powerDbm, c.upper, c.lower.empty() ? c.upper : c.lower, 0.99);

  EXPECT_GT(e.violations, 0) << "the spectrum should cross the mask somewhere";
  EXPECT_EQ(v.violationCount, e.violations);
  for (const auto& [got, want] : {std::pair{v.lower, e.lower}, std::pair{v.upper, e.upper}}) {
    ASSERT_EQ(got.count, want.count);
    for (int k = 0; k < got.count; ++k) {
      EXPECT_EQ(got.entries[k].freqMHz, want.entries[k].freqMHz) << k;
      EXPECT_DOUBLE_EQ(got.entries[k].marginDb, want.entries[k].marginDb) << k;
    }
  }
  EXPECT_EQ(v.obw.low, e.obw.low);
  EXPECT_EQ(v.obw.high, e.obw.high);
}

const SegmentMask kMask20{{0, 0}, {9, 0}, {11, -20}, {20, -28}, {30, -40}};
const SegmentMask kMaskFlat{{0, 0}, {10, -22}, {14, -22}, {25, -30}, {35, -45}};

INSTANTIATE_TEST_SUITE_P(
    Masks, LongSpectrum,
    ::testing::Values(
        // Centred: the middle point sits at the carrier.
        LongSpectrumCase{"centred", kMask20, {}, -40.0, 0.005},
        // The middle point at +10 MHz: the lower side's list also takes
        // points above the carrier.
        LongSpectrumCase{"off_centre", kMask20, {}, -30.0, 0.005},
        // Another mask below the carrier, with flat segments (equal margins).
        LongSpectrumCase{"two_masks", kMask20, kMaskFlat, -45.0, 0.00625},
        // A spectrum whose axis runs from the highest frequency down.
        LongSpectrumCase{"descending", kMask20, kMaskFlat, 45.0, -0.00625}));

}  // namespace
}  // namespace zr6050ext
