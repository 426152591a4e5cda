#include "wlan/dsss/power_ramp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <string>

#include "dsp/analysis_failure.h"

namespace emu::wlan::dsss {
namespace {

constexpr int kNoBurst = 40;
constexpr double kBeforeSec = 2e-6;  // trace before the transient's edge
constexpr double kAfterSec = 4e-6;   // and into the burst

// Time where the trace passes `level` between samples i - 1 and i.
double Crossing(const std::vector<double>& s, std::size_t i, double level, double fs) {
  const double a = s[i - 1], b = s[i];
  const double f = b != a ? std::clamp((level - a) / (b - a), 0.0, 1.0) : 0.0;
  return (static_cast<double>(i - 1) + f) / fs;
}

// Least-squares non-decreasing (or non-increasing) fit by pooling adjacent
// violators.
std::vector<double> MonotoneFit(std::span<const double> y, bool rising) {
  struct Block {
    double sum;
    std::size_t count;
  };
  std::vector<Block> blocks;
  for (double v : y) {
    blocks.push_back({rising ? v : -v, 1});
    while (blocks.size() > 1) {
      const Block& b = blocks.back();
      const Block& a = blocks[blocks.size() - 2];
      if (a.sum / static_cast<double>(a.count) <= b.sum / static_cast<double>(b.count)) break;
      const Block merged{a.sum + b.sum, a.count + b.count};
      blocks.pop_back();
      blocks.back() = merged;
    }
  }
  // Each block's mean stands at the block's middle; between middles the fit
  // runs straight (a staircase would put every crossing on a block's edge).
  std::vector<double> fit(y.size());
  std::size_t start = 0;
  double prevMid = -1.0, prevValue = 0.0;
  for (const Block& b : blocks) {
    const double value = (rising ? 1.0 : -1.0) * b.sum / static_cast<double>(b.count);
    const double mid = static_cast<double>(start) + 0.5 * static_cast<double>(b.count - 1);
    for (std::size_t i = start; i < start + b.count; ++i) fit[i] = value;
    if (prevMid >= 0.0) {
      for (auto i = static_cast<std::size_t>(std::ceil(prevMid)); static_cast<double>(i) <= mid; ++i) {
        fit[i] = prevValue + (value - prevValue) * (static_cast<double>(i) - prevMid) / (mid - prevMid);
      }
    }
    prevMid = mid;
    prevValue = value;
    start += b.count;
  }
  return fit;
}

// First index i >= 1 with fit[i] >= level > fit[i - 1] (rising fit), or -1.
long FirstAtOrAbove(const std::vector<double>& fit, double level) {
  for (std::size_t i = 1; i < fit.size(); ++i) {
    if (fit[i] >= level && fit[i - 1] < level) return static_cast<long>(i);
  }
  return -1;
}
// First index i >= 1 with fit[i] < level <= fit[i - 1] (falling fit), or -1.
long FirstBelow(const std::vector<double>& fit, double level) {
  for (std::size_t i = 1; i < fit.size(); ++i) {
    if (fit[i] < level && fit[i - 1] >= level) return static_cast<long>(i);
  }
  return -1;
}

// Raised-cosine power edge: 0 before `start`, (1 - cos(pi u)) / 2 over the
// full length, 1 after; its 10 %-90 % time is kRiseShare of the length.
constexpr double kRiseShare = 0.59033;  // (acos(-0.8) - acos(0.8)) / pi
constexpr double kTenShare = 0.20483;   // acos(0.8) / pi: the 10 % point

double EdgeModel(double t, double start, double length) {
  const double u = (t - start) / length;
  if (u <= 0.0) return 0.0;
  if (u >= 1.0) return 1.0;
  return 0.5 - 0.5 * std::cos(3.141592653589793 * u);
}

// Least-squares fit of mean x EdgeModel to the sample powers around an edge
// (time reversed for the ramp off), by a grid search narrowed three times
// around the monotone fit's crossings. The sum runs over every sample, so
// the chips' envelope averages out over the whole edge.
struct Edge {
  double start, length;
};
Edge FitEdge(std::span<const double> power, double fs, double mean, bool rising, double t10, double t90) {
  const std::size_t n = power.size();
  auto cost = [&](double start, double length) {
    double sse = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double t = rising ? static_cast<double>(i) / fs : static_cast<double>(n - 1 - i) / fs;
      const double d = power[i] - mean * EdgeModel(t, start, length);
      sse += d * d;
    }
    return sse;
  };
  // Initial guess from the crossings (in the edge's own time direction).
  double length = std::max((t90 - t10) / kRiseShare, 0.05e-6);
  double start = t10 - kTenShare * length;
  double spanStart = 0.5e-6, spanLength = 0.6 * length + 0.2e-6;
  for (int round = 0; round < 4; ++round) {
    double best = std::numeric_limits<double>::infinity();
    Edge bestEdge{start, length};
    for (int a = -5; a <= 5; ++a) {
      for (int b = -5; b <= 5; ++b) {
        const double s0 = start + spanStart * a / 5.0;
        const double l0 = length + spanLength * b / 5.0;
        if (l0 <= 0.01e-6) continue;
        const double c = cost(s0, l0);
        if (c < best) {
          best = c;
          bestEdge = {s0, l0};
        }
      }
    }
    start = bestEdge.start;
    length = bestEdge.length;
    spanStart *= 0.3;
    spanLength *= 0.3;
  }
  return {start, length};
}

RampTrace Trace(const std::vector<double>& smooth, const std::vector<double>& power, std::size_t half, double fs,
                long from, long to) {
  RampTrace t;
  const long n = static_cast<long>(smooth.size());
  for (long i = std::max(0L, from); i < std::min(n, to); ++i) {
    t.timeSec.push_back(static_cast<double>(i) / fs);
    t.averageMw.push_back(smooth[static_cast<std::size_t>(i)]);
    double peak = 0.0;
    for (long k = std::max(0L, i - static_cast<long>(half)); k <= std::min(n - 1, i + static_cast<long>(half)); ++k) {
      peak = std::max(peak, power[static_cast<std::size_t>(k)]);
    }
    t.peakMw.push_back(peak);
  }
  return t;
}

}  // namespace

PowerRamp MeasurePowerRamp(std::span<const std::complex<double>> capture, double fs, double smoothingSec) {
  const std::size_t n = capture.size();
  const auto us = static_cast<std::size_t>(std::max(1.0, std::round(fs * 1e-6)));
  if (n < 8 * us) throw dsp::AnalysisFailure(kNoBurst, "the capture is shorter than 8 us");
  std::vector<double> power(n);
  for (std::size_t i = 0; i < n; ++i) power[i] = std::norm(capture[i]);
  // Moving average over smoothingSec, centred on each sample.
  const auto half = static_cast<std::size_t>(std::max(0.0, std::round(0.5 * smoothingSec * fs)));
  std::vector<double> prefix(n + 1, 0.0);
  for (std::size_t i = 0; i < n; ++i) prefix[i + 1] = prefix[i] + power[i];
  std::vector<double> smooth(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t lo = i >= half ? i - half : 0;
    const std::size_t hi = std::min(n, i + half + 1);
    smooth[i] = (prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo);
  }
  // The burst: where the power over 1 µs is within 6 dB of its largest.
  double largest = 0.0;
  for (std::size_t i = 0; i + us <= n; ++i) largest = std::max(largest, prefix[i + us] - prefix[i]);
  if (!(largest > 0.0)) throw dsp::AnalysisFailure(kNoBurst, "no burst: the capture holds no signal");
  std::size_t first = n, last = 0;
  for (std::size_t i = 0; i + us <= n; ++i) {
    if (prefix[i + us] - prefix[i] >= 0.25 * largest) {
      first = std::min(first, i);
      last = i + us;
    }
  }
  const auto edge = static_cast<std::size_t>(2.0 * us);
  if (last - first < 3 * edge) throw dsp::AnalysisFailure(kNoBurst, "the burst is shorter than 6 us");
  PowerRamp r;
  r.meanMw = (prefix[last - edge] - prefix[first + edge]) / static_cast<double>(last - first - 2 * edge);
  const double p10 = 0.1 * r.meanMw, p90 = 0.9 * r.meanMw;
  // Both edges must lie inside the capture: below 10 % at its ends.
  if (smooth.front() >= p10 || smooth.back() >= p10) {
    throw dsp::AnalysisFailure(kNoBurst, "the burst's start or end lies outside the capture: no ramp to measure");
  }

  // The transmitted power is the ramp times the fluctuating envelope of the
  // chips (BPSK chips even pass through zero): the crossings are taken on
  // the least-squares monotone fit of the averaged power around each edge
  // (rising for the ramp on, falling for the ramp off), which the
  // envelope's ups and downs average out of instead of crossing early.
  const std::size_t onFrom = first >= edge ? first - edge : 0;
  const std::size_t onTo = std::min(n, first + 3 * edge);
  const std::vector<double> rise = MonotoneFit(std::span(smooth).subspan(onFrom, onTo - onFrom), true);
  const std::size_t offFrom = last >= 3 * edge ? last - 3 * edge : 0;
  const std::size_t offTo = std::min(n, last + edge);
  const std::vector<double> fall = MonotoneFit(std::span(smooth).subspan(offFrom, offTo - offFrom), false);
  const long i10 = FirstAtOrAbove(rise, p10), i90 = FirstAtOrAbove(rise, p90);
  const long j90 = FirstBelow(fall, p90), j10 = FirstBelow(fall, p10);
  if (i10 <= 0 || i90 <= 0 || j10 <= 0 || j90 <= 0) {
    throw dsp::AnalysisFailure(kNoBurst, "the burst's power does not pass through 10 % and 90 % of its mean");
  }
  auto at = [&](const std::vector<double>& fit, long i, std::size_t offset, double level) {
    return Crossing(fit, static_cast<std::size_t>(i), level, fs) + static_cast<double>(offset) / fs;
  };
  const double before = kBeforeSec * fs, after = kAfterSec * fs;
  const long on10 = i10 + static_cast<long>(onFrom);
  r.on = Trace(smooth, power, half, fs, on10 - static_cast<long>(before), on10 + static_cast<long>(after));
  {
    const double t10 = at(rise, i10, onFrom, p10) - static_cast<double>(onFrom) / fs;
    const double t90 = at(rise, i90, onFrom, p90) - static_cast<double>(onFrom) / fs;
    const Edge e = FitEdge(std::span(power).subspan(onFrom, onTo - onFrom), fs, r.meanMw, true, t10, t90);
    r.on.crossing10Sec = static_cast<double>(onFrom) / fs + e.start + kTenShare * e.length;
    r.on.crossing90Sec = r.on.crossing10Sec + kRiseShare * e.length;
  }
  r.on.durationSec = r.on.crossing90Sec - r.on.crossing10Sec;
  r.on.maskX = {r.on.crossing10Sec - kBeforeSec, r.on.crossing10Sec, r.on.crossing10Sec + kRampLimitSec,
                r.on.crossing10Sec + kAfterSec};
  r.on.maskY = {p10, p10, p90, p90};

  const long off10 = j10 + static_cast<long>(offFrom);
  r.off = Trace(smooth, power, half, fs, off10 - static_cast<long>(after), off10 + static_cast<long>(before));
  {
    // Time reversed: measured back from the region's last sample.
    const double endSec = static_cast<double>(offTo - 1) / fs;
    const double t10 = endSec - at(fall, j10, offFrom, p10);
    const double t90 = endSec - at(fall, j90, offFrom, p90);
    const Edge e = FitEdge(std::span(power).subspan(offFrom, offTo - offFrom), fs, r.meanMw, false, t10, t90);
    r.off.crossing10Sec = endSec - (e.start + kTenShare * e.length);
    r.off.crossing90Sec = r.off.crossing10Sec - kRiseShare * e.length;
  }
  r.off.durationSec = r.off.crossing10Sec - r.off.crossing90Sec;
  r.off.maskX = {r.off.crossing90Sec - kAfterSec + kRampLimitSec, r.off.crossing90Sec,
                 r.off.crossing90Sec + kRampLimitSec, r.off.crossing90Sec + kRampLimitSec + kBeforeSec};
  r.off.maskY = {p90, p90, p10, p10};
  return r;
}

}  // namespace emu::wlan::dsss
