// Mask verification with its results filed in the measurement store: the
// operations behind ZR6050EXT_VerifyPowerMaskByData and
// ZR6050EXT_VerifyPowerMask.
#ifndef ZR6050EXT_SPECTRUM_POWER_MASK_VERDICT_H
#define ZR6050EXT_SPECTRUM_POWER_MASK_VERDICT_H

#include "spectrum/mask_verification.h"
#include "zr6050ext/zr6050ext.h"

namespace zr6050ext {

// Verifies the spectrum and files, lower side then upper side, each reached
// segment's FREQ_MHZ_*, MARGIN_DB_* and MASK_MARGIN_DB_* (the negated
// margin), then MASK_PASS. Raises 12 for fewer than two points, a share
// outside 0..1 or a point that is not a number (a frequency not finite, a
// level NaN or +inf; -inf dBm is a bin without power), 1 for an invalid mask
// type (nothing filed).
MaskVerdict VerifyAndFilePowerMask(const double* freqHz, const double* powerDbm, int count,
                                   int maskType, double obwFraction);

// Raises 12 unless 0 <= obwFraction <= 1 (the share of the power inside the
// occupied bandwidth).
void RequireObwFraction(double obwFraction);

// The outputs of the two mask exports.
struct MaskOutputs {
  double* violationPercent;
  double* obwMHz;
  ZR6050EXT_FLAG* maskPass;
  double* obwStartMHz;
  double* obwStopMHz;

  // Code 12 "Error: Incorrect parameter '<name>'" for the first null one.
  void RequireAll() const;
};

// Writes the outputs before verifying, so that a refused or invalid
// verification leaves them defined; obwMHz only on success.
void VerifyIntoOutputs(const double* freqHz, const double* powerDbm, int count, int maskType,
                       double obwFraction, const MaskOutputs& out);

// Verifies a spectrum filed in the store: freqName's and powerName's result
// set resultIndex, or for a negative resultIndex the first frequency set and
// the power averaged over every set (ZR6050EXT_VerifyPowerMask).
void VerifyStoredSpectrum(const char* freqName, const char* powerName, int maskType,
                          double obwFraction, int resultIndex, const MaskOutputs& out);

}  // namespace zr6050ext

#endif
