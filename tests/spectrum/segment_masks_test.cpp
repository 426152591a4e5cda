// User-defined segment masks: what the two exports store, how they refuse
// break points out of order, and how the verification applies them.
#include "spectrum/segment_masks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "frame/call_frame.h"
#include "spectrum/mask_verification.h"
#include "zr6050ext/zr6050ext.h"

namespace zr6050ext {
namespace {

using Points = std::vector<std::pair<double, double>>;

Points Stored(const SegmentMask& mask) {
  Points points;
  for (const MaskPoint& p : mask) points.emplace_back(p.freqOffsetMHz, p.levelDb);
  return points;
}

int AddUpper(bool ht40, const double (&s)[8]) {
  return ZR6050EXT_AddUserDefinedUpperSegmentsMask(ht40, s[0], s[1], s[2], s[3], s[4], s[5], s[6],
                                                   s[7]);
}
int AddLower(bool ht40, const double (&s)[8]) {
  return ZR6050EXT_AddUserDefinedLowerSegmentsMask(ht40, s[0], s[1], s[2], s[3], s[4], s[5], s[6],
                                                   s[7]);
}

// Every case starts with the four user masks undefined, also when the cases
// share one process: a definition whose break points are out of order is
// refused and leaves its mask undefined.
class UserMask : public ::testing::Test {
 protected:
  void SetUp() override {
    constexpr double kOutOfOrder[8] = {5, -10, 4, -20, 15, -30, 20, -40};
    for (bool ht40 : {false, true}) {
      ASSERT_NE(AddUpper(ht40, kOutOfOrder), 0);
      ASSERT_NE(AddLower(ht40, kOutOfOrder), 0);
      ASSERT_TRUE(UserSegmentsMask(MaskSide::Upper, ht40).empty());
      ASSERT_TRUE(UserSegmentsMask(MaskSide::Lower, ht40).empty());
    }
  }
};

TEST_F(UserMask, StoresTheCarrierPointAndTheBreakPoints) {
  ASSERT_EQ(AddUpper(false, {5, -10, 10, -20, 15, -30, 20, -40}), 0);
  // The lower side accepts either sign and keeps magnitudes.
  ASSERT_EQ(AddLower(true, {-9, 0, -11, -20, -20, -28, -30, -40}), 0);
  // Equal offsets are accepted: three zero-width segments.
  ASSERT_EQ(AddLower(false, {7, -5, -7, -6, 7, -7, 7, -8}), 0);

  EXPECT_EQ(Stored(UserSegmentsMask(MaskSide::Upper, false)),
            (Points{{0, 0}, {5, -10}, {10, -20}, {15, -30}, {20, -40}}));
  EXPECT_EQ(Stored(UserSegmentsMask(MaskSide::Lower, true)),
            (Points{{0, 0}, {9, 0}, {11, -20}, {20, -28}, {30, -40}}));
  EXPECT_EQ(Stored(UserSegmentsMask(MaskSide::Lower, false)),
            (Points{{0, 0}, {7, -5}, {7, -6}, {7, -7}, {7, -8}}));
  EXPECT_TRUE(UserSegmentsMask(MaskSide::Upper, true).empty());
}

struct OrderCase {
  bool lower;
  double s[8];
  const char* message;
};
// The side and the four offsets in MHz, the order under test.
void PrintTo(const OrderCase& c, std::ostream* os) {
  *os << (c.lower ? "lower" : "upper");
  for (int i = 0; i < 8; i += 2) *os << ' ' << c.s[i];
}

class UserMaskOrder : public UserMask, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(UserMaskOrder, Returns22WithoutStoringItAndLeavesTheMaskEmpty) {
  const OrderCase& c = GetParam();
  const double valid[8] = {9, 0, 11, -20, 20, -28, 30, -40};
  ASSERT_EQ(c.lower ? AddLower(false, valid) : AddUpper(false, valid), 0);
  EXPECT_EQ(c.lower ? AddLower(false, c.s) : AddUpper(false, c.s), 22);
  EXPECT_EQ(zr6050ext::LastErrorCode(), 0);
  EXPECT_STREQ(zr6050ext::LastErrorMessage(), c.message);
  EXPECT_TRUE(UserSegmentsMask(c.lower ? MaskSide::Lower : MaskSide::Upper, false).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UserMaskOrder,
    ::testing::Values(
        OrderCase{false,
                  {10, 0, 9, -20, 20, -28, 30, -40},
                  "Error: s2FreqMHz (9.000000) is less than s1FreqMHz (10.000000)\n"},
        OrderCase{false,
                  {9, 0, 11, -20, 10, -28, 30, -40},
                  "Error: s3FreqMHz (10.000000) is less than s2FreqMHz (11.000000)\n"},
        OrderCase{false,
                  {9, 0, 11, -20, 20, -28, 19.5, -40},
                  "Error: s4FreqMHz (19.500000) is less than s3FreqMHz (20.000000)\n"},
        // Magnitudes are compared; the message prints the offsets as given.
        OrderCase{true,
                  {-9, 0, -11, -20, 10, -28, -30, -40},
                  "Error: s3FreqMHz (10.000000) is less than s2FreqMHz (-11.000000)\n"}));

TEST_F(UserMask, ADefinitionReplacesOnlyItsOwnMask) {
  ASSERT_EQ(AddUpper(false, {9, 0, 11, -20, 20, -28, 30, -40}), 0);
  ASSERT_EQ(AddUpper(true, {19, 0, 21, -20, 40, -28, 60, -45}), 0);
  ASSERT_EQ(AddUpper(false, {1, -1, 2, -2, 3, -3, 4, -4}), 0);
  EXPECT_EQ(Stored(UserSegmentsMask(MaskSide::Upper, true)),
            (Points{{0, 0}, {19, 0}, {21, -20}, {40, -28}, {60, -45}}));
  EXPECT_EQ(UserSegmentsMask(MaskSide::Upper, false).size(), 5u);
  EXPECT_EQ(UserSegmentsMask(MaskSide::Upper, false)[4].levelDb, -4);
}

// Spectrum from -25 to +25 MHz every 0.5 MHz at -100 dBm, peak 0 dBm at the
// carrier, plus probes.
MaskVerdict VerifyUser(int maskType, std::initializer_list<std::pair<double, double>> probes) {
  std::vector<double> freqHz;
  std::vector<double> powerDbm;
  for (int i = 0; i <= 100; ++i) {
    freqHz.push_back((-25.0 + 0.5 * i) * 1e6);
    powerDbm.push_back(i == 50 ? 0.0 : -100.0);
  }
  for (const auto& [mhz, dbm] : probes)
    powerDbm[static_cast<std::size_t>(std::lround(mhz * 2 + 50))] = dbm;
  std::vector<double> linearMw(freqHz.size());
  return VerifySpectrumAgainstMask(freqHz.data(), powerDbm.data(), 101, SelectMasks(maskType), 0.99,
                                   linearMw.data());
}

TEST_F(UserMask, AnUpperMaskAloneServesBothSides) {
  ASSERT_EQ(AddUpper(false, {5, -10, 10, -20, 15, -30, 20, -40}), 0);
  // 7 MHz from the carrier on either side: -14 dBr.
  const MaskVerdict v = VerifyUser(MASK_USER_20M, {{-7.0, -12.0}, {7.0, -16.0}});
  ASSERT_EQ(v.lower.count, 4);
  ASSERT_EQ(v.upper.count, 4);
  EXPECT_DOUBLE_EQ(v.lower.entries[0].freqMHz, -7.0);
  EXPECT_NEAR(v.lower.entries[0].marginDb, 2.0, 1e-9);
  EXPECT_DOUBLE_EQ(v.upper.entries[0].freqMHz, 7.0);
  EXPECT_NEAR(v.upper.entries[0].marginDb, -2.0, 1e-9);
  EXPECT_EQ(v.violationCount, 1);
}

TEST_F(UserMask, TheLowerMaskServesPointsBelowTheCarrier) {
  ASSERT_EQ(AddUpper(false, {5, -10, 10, -20, 15, -30, 20, -40}), 0);
  ASSERT_EQ(AddLower(false, {-9, 0, -11, -20, -20, -28, -30, -40}), 0);
  // At 10 MHz: -10 dBr below the carrier, -20 dBr (segment B) above it.
  const MaskVerdict v = VerifyUser(MASK_USER_20M, {{-10.0, -11.0}, {10.0, -19.0}});
  ASSERT_EQ(v.lower.count, 3);  // the lower mask's D starts at 30 MHz, beyond the axis
  EXPECT_DOUBLE_EQ(v.lower.entries[0].freqMHz, -10.0);
  EXPECT_NEAR(v.lower.entries[0].marginDb, -1.0, 1e-9);
  ASSERT_EQ(v.upper.count, 4);
  EXPECT_DOUBLE_EQ(v.upper.entries[1].freqMHz, 10.0);
  EXPECT_NEAR(v.upper.entries[1].marginDb, 1.0, 1e-9);
}

TEST_F(UserMask, ALowerMaskAloneLeavesTheUpperSideUntested) {
  ASSERT_EQ(AddLower(false, {-9, 0, -11, -20, -20, -28, -30, -40}), 0);
  // Both probes stand far above the mask; only the one below the carrier is
  // tested (-12 MHz: -20.89 dBr).
  const MaskVerdict v = VerifyUser(MASK_USER_20M, {{-12.0, 0.0}, {12.0, 0.0}});
  EXPECT_EQ(v.upper.count, 0);
  ASSERT_EQ(v.lower.count, 3);
  EXPECT_DOUBLE_EQ(v.lower.entries[1].freqMHz, -12.0);
  EXPECT_NEAR(v.lower.entries[1].marginDb, 20.0 + 8.0 / 9.0, 1e-9);
  EXPECT_EQ(v.violationCount, 1);
}

TEST_F(UserMask, EqualBreakPointsPutEveryTestedPointInTheLastSegment) {
  ASSERT_EQ(AddUpper(true, {10, -30, 10, -30, 10, -30, 10, -35}), 0);
  const MaskVerdict v = VerifyUser(MASK_USER_40M, {{12.0, -33.0}});
  ASSERT_EQ(v.upper.count, 1);
  EXPECT_DOUBLE_EQ(v.upper.entries[0].freqMHz, 12.0);
  EXPECT_NEAR(v.upper.entries[0].marginDb, 2.0, 1e-9);
  EXPECT_EQ(v.lower.count, 1);
}

TEST_F(UserMask, AnUndefinedMaskTestsNoPoint) {
  // Only the 40 MHz masks are defined; a failed definition empties its mask.
  ASSERT_EQ(AddUpper(true, {5, -10, 10, -20, 15, -30, 20, -40}), 0);
  ASSERT_EQ(AddUpper(false, {5, -10, 10, -20, 15, -30, 20, -40}), 0);
  ASSERT_EQ(AddUpper(false, {5, -10, 4, -20, 15, -30, 20, -40}), 22);
  const MaskVerdict v = VerifyUser(MASK_USER_20M, {{12.0, 0.0}, {-12.0, 0.0}});
  EXPECT_EQ(v.lower.count, 0);
  EXPECT_EQ(v.upper.count, 0);
  EXPECT_EQ(v.violationCount, 0);
  EXPECT_TRUE(v.pass);
}

}  // namespace
}  // namespace zr6050ext
