#include "spectrum/mask_verification.h"

#include <cmath>
#include <numbers>

#include "spectrum/segment_masks.h"

namespace zr6050ext {
namespace {

// A slot that no point has reached yet holds this in both members.
constexpr double kUnset = -99999.99;
constexpr double kHzPerMHz = 1e6;

// 10^(dBm/10) as e^(dBm ln10 / 10): the same value within a few ulps, at a
// third of the cost of the general power function.
double DbmToMw(double dbm) { return std::exp(dbm * (std::numbers::ln10 / 10.0)); }

// A mask copied into fixed arrays with the slope of each segment, so that the
// per-point walk neither allocates nor divides.
struct PreparedMask {
  int size = 0;
  double offset[kMaskPointCount] = {};
  double level[kMaskPointCount] = {};
  double slope[kMaskPointCount] = {};

  explicit PreparedMask(const SegmentMask& mask) {
    size = mask.size() < kMaskPointCount ? static_cast<int>(mask.size()) : kMaskPointCount;
    for (int k = 0; k < size; ++k) {
      offset[k] = mask[k].freqOffsetMHz;
      level[k] = mask[k].levelDb;
    }
    for (int k = 0; k + 1 < size; ++k) {
      const double width = offset[k + 1] - offset[k];
      slope[k] = width > 0.0 ? (level[k + 1] - level[k]) / width : 0.0;
    }
  }

  // Segment of offset a (>= 0): the index of the last break point at or
  // below a, 0 (in-band, untested) when none is, also for an empty mask.
  int Segment(double a) const {
    int k = -1;
    while (k + 1 < size && offset[k + 1] <= a) ++k;
    return k < 0 ? 0 : k;
  }

  // Level of segment k at offset a: interpolated inside the mask, flat
  // beyond its last point.
  double Level(int k, double a) const {
    return k == size - 1 ? level[k] : level[k] + slope[k] * (a - offset[k]);
  }
};

struct Slot {
  double margin = kUnset;
  double freqMHz = kUnset;
};
using SideSlots = std::array<Slot, kMaskPointCount - 1>;

SideSegments CollectSide(const SideSlots& slots) {
  SideSegments side;
  for (const Slot& slot : slots) {
    if (slot.margin == kUnset || slot.freqMHz == kUnset) continue;
    side.entries[side.count++] = {slot.freqMHz, slot.margin};
  }
  return side;
}

// The 802.11b mask's tested segments are B (11 to 22 MHz) and D (beyond
// 22 MHz); they are reported in the first two positions.
void MoveTwoSegmentSlots(SideSlots& slots) {
  slots[0] = slots[1];
  slots[1] = slots[3];
  slots[2] = Slot{};
  slots[3] = Slot{};
}

}  // namespace

BandwidthEdges OccupiedBandwidthEdges(const double* linearMw, int count, double totalMw,
                                      double obwFraction) {
  const double threshold = totalMw * (1.0 - obwFraction) * 0.5;
  const int middle = count / 2;
  BandwidthEdges edges{0, count - 1};
  double sum = linearMw[edges.low];
  while (sum <= threshold && edges.low < middle) sum += linearMw[++edges.low];
  sum = linearMw[edges.high];
  while (sum <= threshold && edges.high > middle) sum += linearMw[--edges.high];
  return edges;
}

MaskVerdict VerifySpectrumAgainstMask(const double* freqHz, const double* powerDbm, int count,
                                      const MaskChoice& masks, double obwFraction,
                                      double* linearMw) {
  MaskVerdict verdict;
  double peak = kUnset;
  for (int i = 0; i < count; ++i) {
    if (powerDbm[i] > peak) peak = powerDbm[i];
  }

  const PreparedMask upperMask(*masks.upper);
  const PreparedMask lowerMask(masks.lower->empty() ? *masks.upper : *masks.lower);
  SideSlots lowerSlots;
  SideSlots upperSlots;
  const int middle = count / 2;
  // The offset axis is accumulated from the first point and the first step,
  // as the instrument's spectrum axis is defined; the reported frequency is
  // each point's own value.
  const double step = (freqHz[1] - freqHz[0]) / kHzPerMHz;
  double offset = freqHz[0] / kHzPerMHz;
  double totalMw = 0.0;
  for (int i = 0; i < count; ++i, offset += step) {
    const double power = powerDbm[i];
    linearMw[i] = DbmToMw(power);
    totalMw += linearMw[i];
    const PreparedMask& mask = offset < 0.0 ? lowerMask : upperMask;
    const double a = std::fabs(offset);
    const int segment = mask.Segment(a);
    if (segment == 0) continue;
    const double diff = power - (mask.Level(segment, a) + peak);
    Slot& slot = (i > middle ? upperSlots : lowerSlots)[segment - 1];
    if (diff > slot.margin) {
      slot.margin = diff;
      slot.freqMHz = freqHz[i] / kHzPerMHz;
    }
    if (diff > 0.0) ++verdict.violationCount;
  }

  if (masks.twoSegmentReport) {
    MoveTwoSegmentSlots(lowerSlots);
    MoveTwoSegmentSlots(upperSlots);
  }
  verdict.lower = CollectSide(lowerSlots);
  verdict.upper = CollectSide(upperSlots);
  verdict.violationPercent = static_cast<double>(verdict.violationCount) / count * 100.0;
  verdict.obw = OccupiedBandwidthEdges(linearMw, count, totalMw, obwFraction);
  verdict.obwStartMHz = freqHz[verdict.obw.low] / kHzPerMHz;
  verdict.obwStopMHz = freqHz[verdict.obw.high] / kHzPerMHz;
  verdict.obwMHz = verdict.obwStopMHz - verdict.obwStartMHz;
  verdict.pass = verdict.violationPercent == 0.0;
  return verdict;
}

}  // namespace zr6050ext
