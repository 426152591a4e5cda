// State of the spectrum verification: the four user-defined segment masks,
// the working mask that a standard mask type is rebuilt into at every
// verification, and the text of the last spectral-flatness failure.
#ifndef ZR6050EXT_SPECTRUM_SPECTRUM_STATE_H
#define ZR6050EXT_SPECTRUM_SPECTRUM_STATE_H

#include <vector>

namespace zr6050ext {

// One break point of a transmit spectrum mask: offset from the carrier in MHz
// (a magnitude: the same record serves both sides of the carrier) and the
// mask level in dB relative to the spectrum's peak (0 at the peak, negative
// below it).
struct MaskPoint {
  double freqOffsetMHz;
  double levelDb;
};

// Break points ascending in offset. A defined mask holds (0, 0) and four
// break points; an empty mask is an undefined one.
using SegmentMask = std::vector<MaskPoint>;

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
