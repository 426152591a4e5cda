#include "bluetooth/gfsk_receiver.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace emu::bt {
namespace {

constexpr double kBurstThresholdDb = 10.0;   // below the burst's median level
constexpr double kMinRiseDb = 12.0;          // above the quietest part of the capture
constexpr std::size_t kSmooth = 5;           // 0.5 µs power blocks at 10 MS/s
constexpr std::size_t kTimingSymbols = 80;   // symbols at each end for the eye opening
constexpr long kDecisionHalf = 3;            // samples each side averaged for the bit decisions

// Power of each 0.5 µs block (5 samples), their sum taken before the
// square: a 2 MHz wide channel that keeps a Bluetooth burst and drops most
// of the noise of the 10 MHz band.
std::vector<double> BlockPower(std::span<const Complex> x) {
  std::vector<double> p(x.size() / kSmooth);
  for (std::size_t b = 0; b < p.size(); ++b) {
    Complex sum = 0.0;
    for (std::size_t i = 0; i < kSmooth; ++i) sum += x[b * kSmooth + i];
    p[b] = std::norm(sum) / static_cast<double>(kSmooth * kSmooth);
  }
  return p;
}

// Sum of |f - mean| at the symbol centres phase, phase + sps, ... within
// [from, to): large where the eye is open.
double EyeOpening(std::span<const Complex> x, double phase, double sps, std::size_t from, std::size_t to,
                  double rateHz) {
  std::vector<double> f;
  for (double c = static_cast<double>(from) + phase; c + 2.0 < static_cast<double>(to); c += sps) {
    f.push_back(FrequencyAt(x, c, rateHz));
  }
  if (f.empty()) return 0.0;
  double mean = 0.0;
  for (double v : f) mean += v;
  mean /= static_cast<double>(f.size());
  double sum = 0.0;
  for (double v : f) sum += std::fabs(v - mean);
  return sum / static_cast<double>(f.size());
}

// Best sampling phase (0 <= phase < sps, fractional) of [from, to).
double BestPhase(std::span<const Complex> x, double sps, std::size_t from, std::size_t to, double rateHz) {
  const int steps = static_cast<int>(std::lround(sps));
  std::vector<double> m(static_cast<std::size_t>(steps));
  int best = 0;
  for (int p = 0; p < steps; ++p) {
    m[static_cast<std::size_t>(p)] = EyeOpening(x, p, sps, from, to, rateHz);
    if (m[static_cast<std::size_t>(p)] > m[static_cast<std::size_t>(best)]) best = p;
  }
  // Parabola through the best phase and its neighbours (circularly).
  const double a = m[static_cast<std::size_t>((best + steps - 1) % steps)];
  const double b = m[static_cast<std::size_t>(best)];
  const double c = m[static_cast<std::size_t>((best + 1) % steps)];
  const double den = a - 2.0 * b + c;
  const double delta = den < 0.0 ? std::clamp(0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
  return best + delta;
}

}  // namespace

ChannelFilter::ChannelFilter(std::span<const Complex> x, double cutoffHz, double rateHz)
    : x_(x), y_(x.size()), done_(x.size(), 0) {
  // Windowed sinc (Hamming), 4.1 µs at 10 MS/s: flat to within 0.4 MHz of
  // the cut-off; unit gain at DC.
  double sum = 0.0;
  for (int i = -kHalf; i <= kHalf; ++i) {
    const double t = static_cast<double>(i);
    const double w = 0.54 + 0.46 * std::cos(std::numbers::pi * t / (kHalf + 1));
    const double a = 2.0 * cutoffHz / rateHz;
    const double h = i == 0 ? a : std::sin(std::numbers::pi * a * t) / (std::numbers::pi * t);
    taps_[i + kHalf] = h * w;
    sum += taps_[i + kHalf];
  }
  for (double& t : taps_) t /= sum;
}

void ChannelFilter::Filter(std::size_t n) {
  Complex acc = 0.0;
  if (n >= kHalf && n + kHalf < x_.size()) {
    const Complex* p = x_.data() + n;
    acc = taps_[kHalf] * p[0];
    for (int i = 1; i <= kHalf; ++i) acc += taps_[kHalf + i] * (p[i] + p[-i]);
  } else {
    for (int i = -kHalf; i <= kHalf; ++i) {
      const long k = static_cast<long>(n) + i;
      if (k >= 0 && static_cast<std::size_t>(k) < x_.size()) acc += taps_[i + kHalf] * x_[static_cast<std::size_t>(k)];
    }
  }
  y_[n] = acc;
  done_[n] = 1;
}

void ChannelFilter::Range(std::size_t from, std::size_t to) {
  to = std::min(to, x_.size());
  for (std::size_t n = from; n < to; ++n) {
    if (!done_[n]) Filter(n);
  }
}

SymbolGrid ReceiveGfsk(ChannelFilter& filter, const BurstEdges& burst, double sps, double rateHz) {
  // The windows the timing search reads, then the samples the frequency
  // at each symbol centre needs (the centre's neighbours).
  const auto window = static_cast<std::size_t>((kTimingSymbols + 4) * sps);
  const std::size_t margin = 4;
  filter.Range(burst.start > margin ? burst.start - margin : 0, burst.start + window);
  if (burst.stop > window) filter.Range(burst.stop - window, burst.stop + margin);
  const SymbolGrid grid = FindSymbolGrid(filter.Output(), burst, sps, rateHz);
  for (std::size_t k = 0; k < grid.count; ++k) {
    const auto n = static_cast<std::size_t>(std::floor(grid.first + static_cast<double>(k) * grid.period));
    filter.Range(n > kDecisionHalf + 1 ? n - kDecisionHalf - 1 : 0, n + kDecisionHalf + 3);
  }
  return grid;
}

std::vector<BurstEdges> FindBursts(std::span<const Complex> x) {
  std::vector<BurstEdges> bursts;
  const std::vector<double> p = BlockPower(x);
  if (p.size() < 4) return bursts;
  // The quietest 1 µs of the capture (a triggered capture may hold only a
  // few microseconds before its burst).
  double quiet = p[0] + p[1];
  for (std::size_t b = 2; b < p.size(); ++b) quiet = std::min(quiet, p[b] + p[b - 1]);
  quiet /= 2.0;
  const double peak = *std::max_element(p.begin(), p.end());
  if (!(peak > 0.0)) return bursts;
  // The strong part: the blocks within 20 dB of the peak; a burst's level
  // is their median, which must stand 12 dB above the quiet part (noise
  // alone does not).
  std::vector<double> strong;
  for (double v : p) {
    if (v > peak * 0.01) strong.push_back(v);
  }
  std::nth_element(strong.begin(), strong.begin() + static_cast<long>(strong.size() / 2), strong.end());
  const double median = strong[strong.size() / 2];
  if (!(median > quiet * std::pow(10.0, kMinRiseDb / 10.0))) return bursts;
  // Threshold 10 dB under the burst's level, or over a noise floor less
  // than 20 dB down, halfway (in dB) between the two.
  const double threshold = std::max(median * std::pow(10.0, -kBurstThresholdDb / 10.0), std::sqrt(quiet * median));
  std::size_t n = 0;
  while (n < p.size()) {
    while (n < p.size() && p[n] < threshold) ++n;
    if (n >= p.size()) break;
    BurstEdges b;
    b.start = n * kSmooth;
    b.cutAtStart = n == 0;
    while (n < p.size() && p[n] >= threshold) ++n;
    b.cutAtEnd = n >= p.size();
    b.stop = b.cutAtEnd ? x.size() : n * kSmooth;
    // A dip shorter than 10 µs (an EDR guard time, a PA settling) does not
    // end a burst; spikes shorter than 5 µs are not bursts.
    if (!bursts.empty() && b.start < bursts.back().stop + 100) {
      bursts.back().stop = b.stop;
      bursts.back().cutAtEnd = b.cutAtEnd;
    } else if (b.stop > b.start + 50) {
      bursts.push_back(b);
    }
  }
  return bursts;
}

double FrequencyAt(std::span<const Complex> x, double position, double rateHz) {
  const auto n = static_cast<std::size_t>(std::floor(position));
  const double a = position - static_cast<double>(n);
  const auto at = [&](std::size_t k) {
    if (k < 1 || k + 1 >= x.size()) return 0.0;
    return std::arg(x[k + 1] * std::conj(x[k - 1])) * rateHz / (4.0 * std::numbers::pi);
  };
  if (a < 1e-9) return at(n);
  return (1.0 - a) * at(n) + a * at(n + 1);
}

SymbolGrid FindSymbolGrid(std::span<const Complex> x, const BurstEdges& burst, double sps, double rateHz) {
  SymbolGrid grid;
  grid.period = sps;
  const std::size_t window = static_cast<std::size_t>(static_cast<double>(kTimingSymbols) * sps);
  const std::size_t length = burst.stop - burst.start;
  const std::size_t headEnd = burst.start + std::min(window, length);
  const double head = static_cast<double>(burst.start) + BestPhase(x, sps, burst.start, headEnd, rateHz);
  grid.first = head;
  if (length > 4 * window) {
    const std::size_t tailStart = burst.stop - window;
    double tail = static_cast<double>(tailStart) + BestPhase(x, sps, tailStart, burst.stop, rateHz);
    const double symbols = std::round((tail - head) / sps);
    if (symbols > 0) {
      const double period = (tail - head) / symbols;
      // A clock within +-0.5 % (far beyond any device's +-20..50 ppm).
      if (std::fabs(period / sps - 1.0) < 0.005) grid.period = period;
    }
  }
  const double last = static_cast<double>(burst.stop) - 2.0;
  grid.count = last > grid.first ? static_cast<std::size_t>((last - grid.first) / grid.period) + 1 : 0;
  return grid;
}

std::vector<double> SymbolFrequencies(std::span<const Complex> x, const SymbolGrid& grid, double rateHz) {
  std::vector<double> f(grid.count);
  for (std::size_t k = 0; k < grid.count; ++k) {
    f[k] = FrequencyAt(x, grid.first + static_cast<double>(k) * grid.period, rateHz);
  }
  return f;
}

std::vector<double> DecisionFrequencies(std::span<const Complex> x, const SymbolGrid& grid, double rateHz) {
  std::vector<double> f(grid.count);
  const auto half = static_cast<long>(std::min<double>(kDecisionHalf, std::floor(0.3 * grid.period)));
  for (std::size_t k = 0; k < grid.count; ++k) {
    const auto n = static_cast<long>(std::lround(grid.first + static_cast<double>(k) * grid.period));
    Complex acc = 0.0;
    for (long i = n - half; i <= n + half; ++i) {
      if (i >= 1 && static_cast<std::size_t>(i + 1) < x.size()) {
        acc += x[static_cast<std::size_t>(i + 1)] * std::conj(x[static_cast<std::size_t>(i - 1)]);
      }
    }
    f[k] = std::arg(acc) * rateHz / (4.0 * std::numbers::pi);
  }
  return f;
}

std::vector<std::uint8_t> SliceBits(std::span<const double> frequencies, double threshold) {
  std::vector<std::uint8_t> bits(frequencies.size());
  for (std::size_t k = 0; k < bits.size(); ++k) bits[k] = frequencies[k] > threshold ? 1 : 0;
  return bits;
}

}  // namespace emu::bt
