// A transmit spectrum mask as a list of break points.
#ifndef ZR6050EXT_SPECTRUM_SEGMENT_MASK_H
#define ZR6050EXT_SPECTRUM_SEGMENT_MASK_H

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

}  // namespace zr6050ext

#endif
