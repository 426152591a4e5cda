#include "spectrum/power_mask_verdict.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <new>
#include <span>

#include "store/follow_up_names.h"
#include "store/measurement_retrieval.h"
#include "store/measurement_store.h"
#include "frame/call_frame.h"
#include "spectrum/required_pointers.h"
#include "spectrum/segment_masks.h"
#include "zr6050ext/zr6050ext.h"

namespace zr6050ext {
namespace {

void FileSide(const SideSegments& side, const follow_up::SegmentNames (&names)[4]) {
  for (int i = 0; i < side.count; ++i) {
    FileScalar(names[i].freq, side.entries[i].freqMHz);
    FileScalar(names[i].margin, side.entries[i].marginDb);
    FileScalar(names[i].maskMargin, -side.entries[i].marginDb);
  }
}

// True when every frequency is finite (|f| <= DBL_MAX is false for
// infinities and NaN): one pass without a branch, in the form that GCC
// vectorises.
bool FrequenciesFinite(const double* freqHz, int count) {
  double bad = 0.0;
  for (int i = 0; i < count; ++i) bad = std::fabs(freqHz[i]) <= DBL_MAX ? bad : 1.0;
  return bad == 0.0;
}

// Refuses the first point whose frequency is not finite or whose power is a
// NaN or +infinity (-infinity is a power of nothing). The verification
// checks the powers as it converts them (ToLinearPowers) and the
// frequencies with FrequenciesFinite, and calls this only to name the point
// when one of them is not a number.
void RequireNumbers(const double* freqHz, const double* powerDbm, int count) {
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(freqHz[i]) || std::isnan(powerDbm[i]) || powerDbm[i] == HUGE_VAL) {
      Raise(12, "Error: Incorrect parameter. Spectrum point %d (%g Hz, %g dBm) is not a number\n", i, freqHz[i],
            powerDbm[i]);
    }
  }
}

}  // namespace

void MaskOutputs::RequireAll() const {
  if (const char* missing = FirstNullName({{violationPercent, "violationPercent"},
                                           {obwMHz, "obwMHz"},
                                           {maskPass, "maskPass"},
                                           {obwStartMHz, "obwStartMHz"},
                                           {obwStopMHz, "obwStopMHz"}})) {
    Raise(12, "Error: Incorrect parameter '%s'\n", missing);
  }
}

void VerifyIntoOutputs(const double* freqHz, const double* powerDbm, int count, int maskType,
                       double obwFraction, const MaskOutputs& out) {
  *out.violationPercent = 0.0;
  *out.obwStartMHz = 0.0;
  *out.obwStopMHz = 0.0;
  *out.maskPass = 0;
  const MaskVerdict verdict =
      VerifyAndFilePowerMask(freqHz, powerDbm, count, maskType, obwFraction);
  *out.violationPercent = verdict.violationPercent;
  *out.obwMHz = verdict.obwMHz;
  *out.maskPass = verdict.pass ? 1 : 0;
  *out.obwStartMHz = verdict.obwStartMHz;
  *out.obwStopMHz = verdict.obwStopMHz;
}

namespace {

// A zeroed array of n doubles, or the given failure (code 1) when the memory
// cannot be had.
std::unique_ptr<double[]> ZeroedArray(int n, const char* failureMessage) {
  std::unique_ptr<double[]> array(new (std::nothrow) double[static_cast<std::size_t>(n)]());
  if (!array) RaiseText(1, failureMessage);
  return array;
}

// Copies at most n values of the real result set into buffer and gives the
// set's size; false when the store has no such set.
bool ReadRealSet(const char* name, int indexResult, double* buffer, int n, int& size) {
  try {
    const std::span<const double> values = RealMeasurement(name, indexResult);
    size = static_cast<int>(values.size());
    std::copy_n(values.begin(), std::min<std::size_t>(values.size(), static_cast<std::size_t>(std::max(n, 0))),
                buffer);
    return true;
  } catch (const Failure&) {
    return false;
  }
}

}  // namespace

void VerifyStoredSpectrum(const char* freqName, const char* powerName, int maskType,
                          double obwFraction, int resultIndex, const MaskOutputs& out) {
  const int n = MeasurementElementCount(freqName, std::max(resultIndex, 0));
  const auto freq =
      ZeroedArray(n, "Error: Fail to create an array to get the real portion of the data\n");
  const auto power =
      ZeroedArray(n, "Error: Fail to create an array to get the imag portion of the data\n");
  int count = n;
  int size = 0;
  if (resultIndex >= 0) {
    if (!ReadRealSet(freqName, resultIndex, freq.get(), n, size)) {
      Raise(11, "Error: measurement name %-20s: result not available\n", freqName);
    }
    if (!ReadRealSet(powerName, resultIndex, power.get(), n, size)) {
      Raise(11, "Error: measurement name %-20s: result not available\n", powerName);
    }
    count = std::min(n, size);
  } else {
    if (!ReadRealSet(freqName, 0, freq.get(), n, size)) {
      Raise(11, "Error: %-20s: result not available at index %d\n", freqName, 0);
    }
    Propagate(AverageVectorMeasurement(powerName, power.get(), n));
  }
  VerifyIntoOutputs(freq.get(), power.get(), count, maskType, obwFraction, out);
}

void RequireObwFraction(double obwFraction) {
  if (!(obwFraction >= 0.0 && obwFraction <= 1.0)) {
    Raise(12, "Error: Incorrect parameter. obwFraction = %g, it should be within 0 to 1\n", obwFraction);
  }
}

MaskVerdict VerifyAndFilePowerMask(const double* freqHz, const double* powerDbm, int count,
                                   int maskType, double obwFraction) {
  if (count < 2) {
    Raise(12,
          "Error: Incorrect parameter. count = %d, the mask verification needs at least 2 "
          "spectrum points\n",
          count);
  }
  RequireObwFraction(obwFraction);
  // Left uninitialised: ToLinearPowers writes every element. The powers are
  // checked in the same pass that converts them; only when a point is not a
  // number does RequireNumbers look for the first such point to name it.
  const auto linearMw = std::make_unique_for_overwrite<double[]>(static_cast<std::size_t>(count));
  const LinearPowers powers = ToLinearPowers(powerDbm, count, linearMw.get());
  if (!powers.allUsable || !FrequenciesFinite(freqHz, count)) RequireNumbers(freqHz, powerDbm, count);
  const MaskChoice masks = SelectMasks(maskType);
  const MaskVerdict verdict =
      VerifySpectrumAgainstMask(freqHz, powerDbm, count, masks, obwFraction, linearMw.get(), powers);
  FileSide(verdict.lower, follow_up::kLowerSegments);
  FileSide(verdict.upper, follow_up::kUpperSegments);
  FileInt(follow_up::kMaskPass.name, verdict.pass ? 1 : 0);
  return verdict;
}

}  // namespace zr6050ext

extern "C" ZR6050EXT_API int ZR6050EXT_VerifyPowerMaskByData(
    const double* freqHz, const double* powerDbm, int count, int maskType, double centerFreqHz,
    double obwFraction, double* violationPercent, double* obwMHz, ZR6050EXT_FLAG* maskPass,
    double* obwStartMHz, double* obwStopMHz) {
  return zr6050ext::RunExport([&] {
    if (freqHz == nullptr) zr6050ext::Raise(12, "Error: Incorrect parameter '%s'\n", "freqHz");
    if (powerDbm == nullptr) zr6050ext::Raise(12, "Error: Incorrect parameter '%s'\n", "powerDbm");
    const zr6050ext::MaskOutputs out{violationPercent, obwMHz, maskPass, obwStartMHz, obwStopMHz};
    out.RequireAll();
    // Not used (the spectrum's axis is already relative to the carrier), but
    // a carrier that is not a number says the caller's values are not either.
    zr6050ext::RequireFinite(centerFreqHz, "centerFreqHz");
    zr6050ext::VerifyIntoOutputs(freqHz, powerDbm, count, maskType, obwFraction, out);
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_VerifyPowerMask(const char* freqName, const char* powerName,
                                                       int maskType, double centerFreqHz,
                                                       double obwFraction, int resultIndex,
                                                       double* violationPercent, double* obwMHz,
                                                       ZR6050EXT_FLAG* maskPass,
                                                       double* obwStartMHz, double* obwStopMHz) {
  return zr6050ext::RunExport([&] {
    if (freqName == nullptr) zr6050ext::Raise(12, "Error: Incorrect parameter '%s'\n", "freqName");
    if (powerName == nullptr)
      zr6050ext::Raise(12, "Error: Incorrect parameter '%s'\n", "powerName");
    const zr6050ext::MaskOutputs out{violationPercent, obwMHz, maskPass, obwStartMHz, obwStopMHz};
    out.RequireAll();
    zr6050ext::RequireFinite(centerFreqHz, "centerFreqHz");
    zr6050ext::RequireObwFraction(obwFraction);
    zr6050ext::VerifyStoredSpectrum(freqName, powerName, maskType, obwFraction, resultIndex, out);
  });
}
