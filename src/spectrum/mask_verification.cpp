#include "spectrum/mask_verification.h"

#include <cmath>
#include <limits>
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
  // dB per MHz from break point k on; 0 after the last one, beyond which
  // the mask stays flat at the last level.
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
  // Moves from `k`, the segment of a nearby offset, in either direction;
  // the break points ascend, so from any start the result is the same.
  int Segment(int k, double a) const {
    while (k + 1 < size && offset[k + 1] <= a) ++k;
    while (k > 0 && offset[k] > a) --k;
    return k;
  }
};

// The worst point of a segment so far: its margin and its index (its
// frequency is read once at the end, not at every new worst point).
struct Slot {
  double margin = kUnset;
  int index = -1;
};
using SideSlots = std::array<Slot, kMaskPointCount - 1>;

SideSegments CollectSide(const SideSlots& slots, const double* freqHz) {
  SideSegments side;
  for (const Slot& slot : slots) {
    if (slot.index < 0) continue;
    const double freqMHz = freqHz[slot.index] / kHzPerMHz;
    if (slot.margin == kUnset || freqMHz == kUnset) continue;
    side.entries[side.count++] = {freqMHz, slot.margin};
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

// Points of a run whose margins are computed together (on the stack).
constexpr int kRunBlock = 256;

// The highest of count values and `start`; NaNs are passed over. Four
// running maxima instead of one: a maximum does not depend on the order the
// values are taken in, and four chains do not wait on each other.
double Highest(const double* values, int count, double start) {
  double highest[4] = {start, start, start, start};
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    for (int c = 0; c < 4; ++c) highest[c] = values[i + c] > highest[c] ? values[i + c] : highest[c];
  }
  for (; i < count; ++i) highest[0] = values[i] > highest[0] ? values[i] : highest[0];
  const double low = highest[0] > highest[1] ? highest[0] : highest[1];
  const double high = highest[2] > highest[3] ? highest[2] : highest[3];
  return low > high ? low : high;
}

}  // namespace

BandwidthEdges OccupiedBandwidthEdges(const double* linearMw, int count, double totalMw,
                                      double obwFraction) {
  const double threshold = totalMw * (1.0 - obwFraction) * 0.5;
  const int middle = count / 2;
  BandwidthEdges edges{0, count - 1};
  double lowSum = linearMw[edges.low];
  double highSum = linearMw[edges.high];
  // Both walks in one loop: each sum waits on its previous addition, and two
  // independent ones overlap. Each walk adds in its own order, as alone.
  bool lowWalks = lowSum <= threshold && edges.low < middle;
  bool highWalks = highSum <= threshold && edges.high > middle;
  while (lowWalks && highWalks) {
    lowSum += linearMw[++edges.low];
    highSum += linearMw[--edges.high];
    lowWalks = lowSum <= threshold && edges.low < middle;
    highWalks = highSum <= threshold && edges.high > middle;
  }
  while (lowSum <= threshold && edges.low < middle) lowSum += linearMw[++edges.low];
  while (highSum <= threshold && edges.high > middle) highSum += linearMw[--edges.high];
  return edges;
}

LinearPowers ToLinearPowers(const double* powerDbm, int count, double* linearMw) {
  // A loop of its own: the exponential is a call that leaves no register
  // live, so the mask walk keeps its state in registers only without it.
  // The peak and the check ride along: the loop waits on the exponential
  // anyway, and the powers are read once.
  double totalMw = 0.0;
  double peak = kUnset;
  double unusable = 0.0;
  for (int i = 0; i < count; ++i) {
    const double power = powerDbm[i];
    peak = power > peak ? power : peak;
    unusable = power < HUGE_VAL ? unusable : 1.0;  // NaN and +inf
    linearMw[i] = DbmToMw(power);
    totalMw += linearMw[i];
  }
  return {totalMw, peak, unusable == 0.0};
}

MaskVerdict VerifySpectrumAgainstMask(const double* freqHz, const double* powerDbm, int count,
                                      const MaskChoice& masks, double obwFraction,
                                      double* linearMw) {
  const LinearPowers powers = ToLinearPowers(powerDbm, count, linearMw);
  return VerifySpectrumAgainstMask(freqHz, powerDbm, count, masks, obwFraction, linearMw, powers);
}

MaskVerdict VerifySpectrumAgainstMask(const double* freqHz, const double* powerDbm, int count,
                                      const MaskChoice& masks, double obwFraction,
                                      const double* linearMw, const LinearPowers& powers) {
  MaskVerdict verdict;
  const double totalMw = powers.totalMw;
  const double peak = powers.peakDbm;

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
  // The points are taken a run at a time: a run stays on one side of the
  // carrier, on one side of the middle point and within one mask segment,
  // so that inside it the mask level is a straight line and the points'
  // margins can be computed together. Each run ends at the first point
  // whose segment (as PreparedMask::Segment finds it from the run's) or side
  // differs.
  //
  // A run is taken a block at a time: the offsets first (the one serial
  // part: the same sums as a point-by-point walk), then where the run ends
  // among them. The offsets move one way, so along them the run's condition
  // holds up to some point and never again after it: its end is found by
  // bisection instead of a test at every point.
  double axis[kRunBlock + 1];
  double margin[kRunBlock];
  int segment = 0;
  int i = 0;
  while (i < count) {
    const bool below = offset < 0.0;
    const PreparedMask& mask = below ? lowerMask : upperMask;
    segment = mask.Segment(segment, std::fabs(offset));
    const int end = i <= middle ? middle + 1 : count;
    // Bounds of the segment's offsets; NaN where there is none, since no
    // comparison with a NaN holds.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double from = segment > 0 ? mask.offset[segment] : nan;
    const double to = segment + 1 < mask.size ? mask.offset[segment + 1] : nan;
    const auto inRun = [&](double x) { return (x < 0.0) == below && !(to <= std::fabs(x)) && !(from > std::fabs(x)); };
    // The next block of the run (whose first point, at `offset`, is in it):
    // its points' offsets in axis[0..n), i and offset moved past them.
    const auto takeBlock = [&]() {
      const int limit = end - i < kRunBlock ? end - i : kRunBlock;
      axis[0] = offset;
      for (int k = 1; k <= limit; ++k) axis[k] = axis[k - 1] + step;
      int n = limit;
      if (!inRun(axis[limit - 1])) {
        int in = 0;
        int out = limit - 1;
        while (out - in > 1) {
          const int mid = in + (out - in) / 2;
          (inRun(axis[mid]) ? in : out) = mid;
        }
        n = out;
      }
      i += n;
      offset = axis[n];
      return n;
    };
    if (segment == 0) {
      // In band: not tested.
      do {
        takeBlock();
      } while (i < end && inRun(offset));
      continue;
    }
    const double level = mask.level[segment];
    const double slope = mask.slope[segment];
    Slot& slot = (i > middle ? upperSlots : lowerSlots)[segment - 1];
    // Then the block's margins, which vectorise, their maximum and
    // violations.
    do {
      const int first = i;
      const int n = takeBlock();
      for (int j = 0; j < n; ++j) {
        margin[j] = powerDbm[first + j] - ((level + slope * (std::fabs(axis[j]) - from)) + peak);
      }
      const double highest = Highest(margin, n, -std::numeric_limits<double>::infinity());
      if (highest > slot.margin) {
        // The first point at the block's maximum, as a walk that replaces
        // the worst point only by a strictly higher one would keep it.
        int j = 0;
        while (!(margin[j] == highest)) ++j;
        slot.margin = margin[j];
        slot.index = first + j;
      }
      // No point of a block whose highest margin is not above 0 violates.
      if (highest > 0.0) {
        int violations = 0;
        for (int j = 0; j < n; ++j) violations += margin[j] > 0.0 ? 1 : 0;
        verdict.violationCount += violations;
      }
    } while (i < end && inRun(offset));
  }

  if (masks.twoSegmentReport) {
    MoveTwoSegmentSlots(lowerSlots);
    MoveTwoSegmentSlots(upperSlots);
  }
  verdict.lower = CollectSide(lowerSlots, freqHz);
  verdict.upper = CollectSide(upperSlots, freqHz);
  verdict.violationPercent = static_cast<double>(verdict.violationCount) / count * 100.0;
  verdict.obw = OccupiedBandwidthEdges(linearMw, count, totalMw, obwFraction);
  verdict.obwStartMHz = freqHz[verdict.obw.low] / kHzPerMHz;
  verdict.obwStopMHz = freqHz[verdict.obw.high] / kHzPerMHz;
  verdict.obwMHz = verdict.obwStopMHz - verdict.obwStartMHz;
  verdict.pass = verdict.violationPercent == 0.0;
  return verdict;
}

}  // namespace zr6050ext
