// Mask verification with its results filed in the measurement store: the
// operations behind ZR6050EXT_VerifyPowerMaskByData and
// ZR6050EXT_VerifyPowerMask.
#ifndef ZR6050EXT_SPECTRUM_POWER_MASK_VERDICT_H
#define ZR6050EXT_SPECTRUM_POWER_MASK_VERDICT_H

#include "spectrum/mask_verification.h"

namespace zr6050ext {

// Verifies the spectrum and files, lower side then upper side, each reached
// segment's FREQ_MHZ_*, MARGIN_DB_* and MASK_MARGIN_DB_* (the negated
// margin), then MASK_PASS. Raises 12 for fewer than two points, 1 for an
// invalid mask type (nothing filed).
MaskVerdict VerifyAndFilePowerMask(const double* freqHz, const double* powerDbm, int count,
                                   int maskType, double obwFraction);

}  // namespace zr6050ext

#endif
