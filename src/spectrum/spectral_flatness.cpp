/*
 * Judges each used subcarrier of a linear per-bin power estimate against the 802.11 flatness
 * limits, relative to the mean of the inner subcarriers. JudgeFlatness sums the inner and outer
 * ranges from both halves of the FFT. It then sends every subcarrier through JudgeSubcarrier,
 * which updates the shared verdict by clearing pass on any breach and keeping each section's worst
 * margin.
 */
#include "spectrum/spectral_flatness.h"

#include <cmath>

namespace zr6050ext {
namespace {

// 10*log10 with an exact zero taken as 0 dB: an all-zero estimate judges as
// flat instead of producing minus infinity.
double PowerDb(double p) { return p == 0.0 ? 0.0 : 10.0 * std::log10(p); }

// Judges one subcarrier against its section's limits and keeps it when its
// margin beats the section's worst so far.
void JudgeSubcarrier(int carrier, int section, double binDb, double lowerLimit,
                     FlatnessVerdict& v) {
  // For example, d = 2.5 breaks the upper limit of 2 with margin 0.5. d = -3 gives margin 1 and
  // fails against the inner limit -2, but gives margin -1 and passes against the outer limit -4.
  const double d = binDb - v.averageCenterPower;
  double m = 0.0;
  if (d >= 0.0) {
    if (d > kFlatnessUpperLimitDb) v.pass = false;
    m = d - kFlatnessUpperLimitDb;
  } else {
    if (d < lowerLimit) v.pass = false;
    m = lowerLimit - d;
  }
  // The comparison is strict, so on equal margins the subcarrier scanned first stays.
  if (m > v.margin[section]) {
    v.margin[section] = m;
    v.carrierNo[section] = carrier;
    v.value[section] = d;
  }
}

}  // namespace

FlatnessVerdict JudgeFlatness(const double* binPower, const FlatnessLayout& layout) {
  FlatnessVerdict v;
  v.carrierNo.fill(kFlatnessNoCarrier);
  v.margin.fill(kFlatnessNoValue);
  v.value.fill(kFlatnessNoValue);
  v.pass = true;

  const int n = layout.bins;
  double innerSum = 0.0;
  for (int k = layout.innerFirst; k <= layout.innerLast; ++k)
    innerSum += binPower[k] + binPower[n - k];
  double outerSum = 0.0;
  for (int k = layout.outerFirst; k <= layout.outerLast; ++k)
    outerSum += binPower[k] + binPower[n - k];
  const int innerCount = 2 * (layout.innerLast - layout.innerFirst + 1);
  const int totalCount = innerCount + 2 * (layout.outerLast - layout.outerFirst + 1);
  v.averageCenterPower = PowerDb(innerSum / innerCount);
  v.averagePower = PowerDb((innerSum + outerSum) / totalCount);

  for (int k = layout.innerFirst; k <= layout.innerLast; ++k) {
    JudgeSubcarrier(k, kSectionUpperInner, PowerDb(binPower[k]), kFlatnessInnerLowerLimitDb, v);
    JudgeSubcarrier(-k, kSectionLowerInner, PowerDb(binPower[n - k]), kFlatnessInnerLowerLimitDb,
                    v);
  }
  for (int k = layout.outerFirst; k <= layout.outerLast; ++k) {
    JudgeSubcarrier(k, kSectionUpperOuter, PowerDb(binPower[k]), kFlatnessOuterLowerLimitDb, v);
    JudgeSubcarrier(-k, kSectionLowerOuter, PowerDb(binPower[n - k]), kFlatnessOuterLowerLimitDb,
                    v);
  }
  // The DC bin is taken relative to averagePower, minus a further 10*log10(leakageReferenceCount),
  // which is about 17.16 dB for 52.
  v.loLeakageDbr =
      PowerDb(binPower[0]) - v.averagePower - 10.0 * std::log10(layout.leakageReferenceCount);
  return v;
}

}  // namespace zr6050ext
