// State of the spectrum verification: the four user-defined segment masks,
// the working mask that a standard mask type is rebuilt into at every
// verification, and the text of the last spectral-flatness failure. Only the
// spectrum's own files include this header; its neighbours and the tests use
// segment_masks.h and spectral_flatness.h.
#ifndef ZR6050EXT_SPECTRUM_SPECTRUM_STATE_H
#define ZR6050EXT_SPECTRUM_SPECTRUM_STATE_H

#include "spectrum/segment_mask.h"

namespace zr6050ext {

struct SpectrumState {
  SegmentMask userUpper20;
  SegmentMask userUpper40;
  SegmentMask userLower20;
  SegmentMask userLower40;
  SegmentMask workingMask;
  char flatnessText[1024] = {0};
};

// The process-wide state of the spectrum verification: created when the library is loaded,
// destroyed when it is unloaded. Only its own subsystem writes it.
SpectrumState& SpectrumContext();

}  // namespace zr6050ext

#endif
