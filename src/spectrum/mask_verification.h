// Verification of a measured power spectrum against a transmit spectrum
// mask, and the occupied bandwidth of the spectrum. Pure computations: the
// exports around them pick the masks and file the results.
#ifndef ZR6050EXT_SPECTRUM_MASK_VERIFICATION_H
#define ZR6050EXT_SPECTRUM_MASK_VERIFICATION_H

#include <array>

#include "spectrum/segment_mask.h"

namespace zr6050ext {

// Worst point of one mask segment on one side of the carrier: its frequency
// in MHz relative to the carrier (negative below it) and its margin in dB
// (power minus mask level; positive is above the mask).
struct SegmentResult {
  double freqMHz;
  double marginDb;
};

// The segments of one side that some point reached, in the order A, B, C, D
// of the mask (for the 802.11b mask: its two segments as A and B).
struct SideSegments {
  std::array<SegmentResult, 4> entries{};
  int count = 0;
};

// Point indices of the occupied-bandwidth edges.
struct BandwidthEdges {
  int low = 0;
  int high = 0;
};

struct MaskVerdict {
  SideSegments lower;
  SideSegments upper;
  int violationCount = 0;  // points strictly above the mask
  double violationPercent = 0.0;
  bool pass = false;
  BandwidthEdges obw;
  double obwStartMHz = 0.0;
  double obwStopMHz = 0.0;
  double obwMHz = 0.0;
};

// The masks a verification applies. Points at or above the carrier use
// `upper`; points below it use `lower` unless it is empty, then `upper`.
// `twoSegmentReport` is the 802.11b mask, whose tested segments B and D are
// reported as A and B.
struct MaskChoice {
  const SegmentMask* upper;
  const SegmentMask* lower;
  bool twoSegmentReport;
};

// The spectrum's powers in mW, their total (summed in index order, as the
// occupied-bandwidth walk sums from the lower end) and the peak in dBm, from
// one pass that also tells whether every power is a number below +inf.
struct LinearPowers {
  double totalMw = 0.0;
  double peakDbm = 0.0;
  bool allUsable = true;
};
// Writes the `count` powers of powerDbm in mW to linearMw.
LinearPowers ToLinearPowers(const double* powerDbm, int count, double* linearMw);

// Verifies `count` (at least 2) points: freqHz ascending and equally spaced,
// relative to the carrier; powerDbm the power of each point. The mask sits
// at the spectrum's peak; points in index order > count / 2 form the upper
// side, the others the lower side. linearMw and powers are what
// ToLinearPowers made of powerDbm. Allocates nothing.
MaskVerdict VerifySpectrumAgainstMask(const double* freqHz, const double* powerDbm, int count,
                                      const MaskChoice& masks, double obwFraction,
                                      const double* linearMw, const LinearPowers& powers);
// The same, with ToLinearPowers run first into the caller's working array of
// count doubles.
MaskVerdict VerifySpectrumAgainstMask(const double* freqHz, const double* powerDbm, int count,
                                      const MaskChoice& masks, double obwFraction,
                                      double* linearMw);

// Occupied bandwidth over count powers in mW: walking in from both ends
// towards the middle point count / 2, each edge stops at the first point at
// which the power summed from its end exceeds (1 - obwFraction) / 2 of
// totalMw. A sum equal to that share keeps walking.
BandwidthEdges OccupiedBandwidthEdges(const double* linearMw, int count, double totalMw,
                                      double obwFraction);

}  // namespace zr6050ext

#endif
