// Flatness judging on per-bin powers for the three bin layouts: flat,
// tilted, single outliers, ties and the empty estimate.
#include "spectrum/spectral_flatness.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace zr6050ext {
namespace {

double FromDb(double db) { return std::pow(10.0, db / 10.0); }

// A power whose level stands exactly d dB above a level of meanDb (both as
// 10*log10 computes them), for tests that sit on a limit.
double ExactlyAbove(double meanDb, double d) {
  double x = FromDb(meanDb + d);
  for (int step = 0; step < 64 && 10.0 * std::log10(x) - meanDb != d; ++step) {
    x = std::nextafter(x, 10.0 * std::log10(x) - meanDb < d ? 2 * x : 0.0);
  }
  EXPECT_EQ(10.0 * std::log10(x) - meanDb, d);
  return x;
}

struct LayoutCase {
  const char* name;
  FlatnessLayout layout;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class FlatnessByLayout : public ::testing::TestWithParam<LayoutCase> {
 protected:
  const FlatnessLayout& L() const { return GetParam().layout; }
  // Bin of subcarrier k (negative k below DC).
  int Bin(int k) const { return k >= 0 ? k : L().bins + k; }
  std::vector<double> Flat(double p) const { return std::vector<double>(L().bins, p); }
};

TEST_P(FlatnessByLayout, FlatEstimatePassesWithTheFirstScannedSubcarriers) {
  const FlatnessVerdict v = JudgeFlatness(Flat(2.0).data(), L());
  EXPECT_TRUE(v.pass);
  EXPECT_DOUBLE_EQ(v.averageCenterPower, 10.0 * std::log10(2.0));
  EXPECT_DOUBLE_EQ(v.averagePower, 10.0 * std::log10(2.0));
  const std::array<int, 4> first{-L().outerFirst, -L().innerFirst, L().innerFirst, L().outerFirst};
  EXPECT_EQ(v.carrierNo, first);
  for (int s = 0; s < kFlatnessSections; ++s) {
    EXPECT_DOUBLE_EQ(v.value[s], 0.0);
    EXPECT_DOUBLE_EQ(v.margin[s], -2.0);
  }
  EXPECT_NEAR(v.loLeakageDbr, -10.0 * std::log10(L().leakageReferenceCount), 1e-12);
}

TEST_P(FlatnessByLayout, OuterOutlierAboveTheLimitFails) {
  std::vector<double> p = Flat(1.0);
  const int k = L().outerFirst + 3;
  p[Bin(k)] = FromDb(2.5);
  const FlatnessVerdict v = JudgeFlatness(p.data(), L());
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(v.carrierNo[kSectionUpperOuter], k);
  EXPECT_NEAR(v.value[kSectionUpperOuter], 2.5, 1e-12);
  EXPECT_NEAR(v.margin[kSectionUpperOuter], 0.5, 1e-12);
}

TEST_P(FlatnessByLayout, OuterDipWithinItsWiderLimitPasses) {
  std::vector<double> p = Flat(1.0);
  const int k = -(L().outerFirst + 3);
  p[Bin(k)] = FromDb(-3.5);
  const FlatnessVerdict v = JudgeFlatness(p.data(), L());
  EXPECT_TRUE(v.pass);
  EXPECT_EQ(v.carrierNo[kSectionLowerOuter], k);
  EXPECT_NEAR(v.value[kSectionLowerOuter], -3.5, 1e-12);
  EXPECT_NEAR(v.margin[kSectionLowerOuter], -0.5, 1e-12);
}

TEST_P(FlatnessByLayout, InnerDipBeyondItsLimitFails) {
  // A pair that keeps the inner mean at exactly 1: one subcarrier 3.5 dB
  // down, its partner up by what it lost.
  std::vector<double> p = Flat(1.0);
  const int low = -(L().innerFirst + 2);
  p[Bin(low)] = FromDb(-3.5);
  p[Bin(L().innerFirst + 4)] = 2.0 - FromDb(-3.5);
  const FlatnessVerdict v = JudgeFlatness(p.data(), L());
  EXPECT_FALSE(v.pass);
  EXPECT_EQ(v.carrierNo[kSectionLowerInner], low);
  EXPECT_NEAR(v.value[kSectionLowerInner], -3.5, 1e-9);
  EXPECT_NEAR(v.margin[kSectionLowerInner], 1.5, 1e-9);
  EXPECT_EQ(v.carrierNo[kSectionUpperInner], L().innerFirst + 4);
}

TEST_P(FlatnessByLayout, SubcarriersExactlyOnALimitPass) {
  // Outer subcarriers leave the inner mean at exactly 10 dB.
  for (double d : {2.0, -4.0}) {
    std::vector<double> p = Flat(10.0);
    p[Bin(L().outerLast)] = ExactlyAbove(10.0, d);
    const FlatnessVerdict v = JudgeFlatness(p.data(), L());
    EXPECT_TRUE(v.pass) << d;
    EXPECT_EQ(v.margin[kSectionUpperOuter], 0.0) << d;
    EXPECT_EQ(v.carrierNo[kSectionUpperOuter], L().outerLast) << d;
  }
}

TEST_P(FlatnessByLayout, EqualMarginsKeepTheSubcarrierScannedFirst) {
  std::vector<double> p = Flat(1.0);
  const int a = L().outerFirst + 1;
  const int b = L().outerFirst + 2;
  for (int k : {a, b, -a, -b}) p[Bin(k)] = FromDb(2.5);
  const FlatnessVerdict v = JudgeFlatness(p.data(), L());
  EXPECT_EQ(v.carrierNo[kSectionUpperOuter], a);
  EXPECT_EQ(v.carrierNo[kSectionLowerOuter], -a);
}

TEST_P(FlatnessByLayout, TiltShowsItsEndsAsTheWorstSubcarriers) {
  // Power rising 0.1 dB per subcarrier from the lowest to the highest.
  std::vector<double> p = Flat(0.0);
  for (int k = -L().outerLast; k <= L().outerLast; ++k) p[Bin(k)] = FromDb(0.1 * k);
  const FlatnessVerdict v = JudgeFlatness(p.data(), L());
  EXPECT_EQ(v.carrierNo,
            (std::array<int, 4>{-L().outerLast, -L().innerLast, L().innerLast, L().outerLast}));
  EXPECT_NEAR(v.value[kSectionUpperOuter] - v.value[kSectionLowerOuter], 0.2 * L().outerLast, 1e-9);
  EXPECT_NEAR(v.value[kSectionUpperInner] - v.value[kSectionLowerInner], 0.2 * L().innerLast, 1e-9);
  // The highest subcarriers stand more than 2 dB above the inner mean.
  EXPECT_FALSE(v.pass);
}

TEST_P(FlatnessByLayout, UnjudgedBinsChangeNothing) {
  std::vector<double> p = Flat(1.0);
  const FlatnessVerdict flat = JudgeFlatness(p.data(), L());
  // Every bin outside the judged ranges, DC excepted.
  for (int b = 1; b < L().bins; ++b) {
    const int k = b < L().bins / 2 ? b : b - L().bins;
    const int m = std::abs(k);
    if ((m >= L().innerFirst && m <= L().innerLast) || (m >= L().outerFirst && m <= L().outerLast))
      continue;
    p[b] = 1000.0;
  }
  const FlatnessVerdict v = JudgeFlatness(p.data(), L());
  EXPECT_TRUE(v.pass);
  EXPECT_DOUBLE_EQ(v.averagePower, flat.averagePower);
  EXPECT_EQ(v.carrierNo, flat.carrierNo);
}

TEST_P(FlatnessByLayout, DcLeakageIsReferredToThePerSubcarrierMean) {
  std::vector<double> p = Flat(1.0);
  p[0] = L().leakageReferenceCount;  // as strong as all subcarriers together
  EXPECT_NEAR(JudgeFlatness(p.data(), L()).loLeakageDbr, 0.0, 1e-12);
}

TEST_P(FlatnessByLayout, AllZeroEstimateJudgesAsFlat) {
  const FlatnessVerdict v = JudgeFlatness(Flat(0.0).data(), L());
  EXPECT_TRUE(v.pass);
  EXPECT_EQ(v.averageCenterPower, 0.0);
  EXPECT_EQ(v.averagePower, 0.0);
  for (double d : v.value) EXPECT_EQ(d, 0.0);
  EXPECT_NEAR(v.loLeakageDbr, -10.0 * std::log10(L().leakageReferenceCount), 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Layouts, FlatnessByLayout,
                         ::testing::Values(LayoutCase{"ag64", kFlatness11ag64},
                                           LayoutCase{"n64", kFlatness11n64},
                                           LayoutCase{"n128", kFlatness11n128}));

TEST(FlatnessLayouts, HoldTheUsedSubcarrierCounts) {
  // Inner and total judged subcarriers: 32/52, 32/56, 82/114.
  const struct {
    FlatnessLayout layout;
    int inner;
    int total;
  } cases[] = {{kFlatness11ag64, 32, 52}, {kFlatness11n64, 32, 56}, {kFlatness11n128, 82, 114}};
  for (const auto& c : cases) {
    const int inner = 2 * (c.layout.innerLast - c.layout.innerFirst + 1);
    EXPECT_EQ(inner, c.inner);
    EXPECT_EQ(inner + 2 * (c.layout.outerLast - c.layout.outerFirst + 1), c.total);
  }
}

}  // namespace
}  // namespace zr6050ext
