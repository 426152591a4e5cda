// Spectral flatness of an OFDM transmitter: the power of every subcarrier of
// a channel estimate, compared with the mean power of the inner subcarriers,
// section by section with the limits of the 802.11 transmitter flatness test.
#ifndef ZR6050EXT_SPECTRUM_SPECTRAL_FLATNESS_H
#define ZR6050EXT_SPECTRUM_SPECTRAL_FLATNESS_H

#include <array>

#include "zr6050ext/zr6050ext.h"

namespace zr6050ext {

// Sections in the order of the output arrays.
enum FlatnessSection : int {
  kSectionLowerOuter = 0,  // LO_B
  kSectionLowerInner = 1,  // LO_A
  kSectionUpperInner = 2,  // UP_A
  kSectionUpperOuter = 3,  // UP_B
};
inline constexpr int kFlatnessSections = 4;

// Subcarrier ranges of one bin layout, as magnitudes: the inner sections hold
// +-innerFirst..+-innerLast, the outer ones +-outerFirst..+-outerLast.
// Bins are in FFT order: bin 0 is DC, bin k subcarrier +k, bin N - k
// subcarrier -k.
struct FlatnessLayout {
  int bins;
  int innerFirst;
  int innerLast;
  int outerFirst;
  int outerLast;
  // Subcarrier count that the DC leakage is referred to (per-subcarrier mean
  // of the judged power).
  int leakageReferenceCount;
};

// 802.11a/g: 52 used subcarriers of 64.
inline constexpr FlatnessLayout kFlatness11ag64{64, 1, 16, 17, 26, 52};
// 802.11n 20 MHz: 56 used subcarriers of 64; the leakage is referred to
// twice the last outer subcarrier.
inline constexpr FlatnessLayout kFlatness11n64{64, 1, 16, 17, 28, 56};
// 802.11n 40 MHz: 114 used subcarriers of 128 (+-1 next to DC unused).
inline constexpr FlatnessLayout kFlatness11n128{128, 2, 42, 43, 58, 116};

// Limits of d, the deviation of a subcarrier from the inner mean, dB.
inline constexpr double kFlatnessUpperLimitDb = 2.0;
inline constexpr double kFlatnessInnerLowerLimitDb = -2.0;
inline constexpr double kFlatnessOuterLowerLimitDb = -4.0;

// Marks an output that no evaluation has written.
inline constexpr int kFlatnessNoCarrier = -99999;
inline constexpr double kFlatnessNoValue = -99999.99;

struct FlatnessVerdict {
  // Per section, the worst subcarrier (number, margin in dB with positive
  // beyond the limit, deviation d in dB).
  std::array<int, kFlatnessSections> carrierNo;
  std::array<double, kFlatnessSections> margin;
  std::array<double, kFlatnessSections> value;
  double averageCenterPower;  // dB, mean of the inner subcarriers
  double averagePower;        // dB, mean of all judged subcarriers
  double loLeakageDbr;        // DC bin relative to the judged total, dB
  bool pass;
};

// Judges the mean power per bin (layout.bins values, linear). A subcarrier
// exactly on a limit passes; on equal margins the subcarrier scanned first
// (inner range before outer, +k before -k, k ascending) is the worst.
FlatnessVerdict JudgeFlatness(const double* binPower, const FlatnessLayout& layout);

// The caller's outputs of a flatness routine. Prepare refuses short or
// missing arrays, then writes the defaults that stand until an evaluation
// completes; Write puts a verdict there.
struct FlatnessOutputs {
  int* carrierNo;
  int carrierNoSize;
  double* margin;
  int marginSize;
  double* value;
  int valueSize;
  double* averageCenterPower;
  double* averagePower;
  double* loLeakageDbr;
  ZR6050EXT_FLAG* pass;

  void Prepare() const;
  void Write(const FlatnessVerdict& v) const;
};

// The work of LoResultSpectralFlatness11AG and 11N, run inside the caller's
// call frame: judges the channel estimates filed in the store ("hhEst", or
// "channelEst" with its interleaved streams) and writes the outputs. A
// refusal writes the flatness text (FlatnessText()), makes it the call's
// message and raises its code.
void EvaluateFlatness11ag(const FlatnessOutputs& out, int indexResult);
void EvaluateFlatness11n(int wifiMode, const FlatnessOutputs& out, int streamIndex, int indexResult);

// The text of the last refused flatness evaluation (kept until the next
// refusal; empty before the first), which an analysis reports with code 17.
const char* FlatnessText();


}  // namespace zr6050ext

#endif
