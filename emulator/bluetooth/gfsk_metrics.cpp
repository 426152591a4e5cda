#include "bluetooth/gfsk_metrics.h"

#include <algorithm>
#include <cmath>

namespace emu::bt {
namespace {

constexpr double kPatternShare = 0.9;

// Offset (0..7) at which the octets of bits best match `octet` (air
// order, bit 0 first), and the share of matching octets.
std::pair<std::size_t, double> BestAlignment(std::span<const std::uint8_t> bits, const std::uint8_t* octet) {
  std::size_t best = 0;
  double bestShare = 0.0;
  for (std::size_t off = 0; off < 8; ++off) {
    std::size_t octets = 0;
    std::size_t match = 0;
    for (std::size_t k = off; k + 8 <= bits.size(); k += 8) {
      ++octets;
      bool same = true;
      for (std::size_t i = 0; i < 8 && same; ++i) same = bits[k + i] == octet[i];
      if (same) ++match;
    }
    const double share = octets ? static_cast<double>(match) / static_cast<double>(octets) : 0.0;
    if (share > bestShare) {
      bestShare = share;
      best = off;
    }
  }
  return {best, bestShare};
}

constexpr std::uint8_t kOnes4[8] = {1, 1, 1, 1, 0, 0, 0, 0};
constexpr std::uint8_t kAlternating[8] = {1, 0, 1, 0, 1, 0, 1, 0};

}  // namespace

AirPattern DetectAirPattern(std::span<const std::uint8_t> bits) {
  if (bits.size() < 32) return AirPattern::Other;
  if (BestAlignment(bits, kOnes4).second >= kPatternShare) return AirPattern::Ones4Zeros4;
  if (BestAlignment(bits, kAlternating).second >= kPatternShare) return AirPattern::Alternating;
  return AirPattern::Other;
}

std::optional<DeltaF1> MeasureDeltaF1(std::span<const double> f, std::span<const std::uint8_t> bits) {
  const auto [off, share] = BestAlignment(bits, kOnes4);
  if (share < kPatternShare) return std::nullopt;
  DeltaF1 r;
  double sum = 0.0;
  for (std::size_t k = off; k + 8 <= bits.size(); k += 8) {
    if (!std::equal(kOnes4, kOnes4 + 8, bits.begin() + static_cast<long>(k))) continue;
    const double high = 0.5 * (f[k + 1] + f[k + 2]);
    const double low = 0.5 * (f[k + 5] + f[k + 6]);
    const double dev = 0.5 * (high - low);
    sum += dev;
    r.maximum = std::max(r.maximum, dev);
    ++r.octets;
  }
  if (r.octets == 0) return std::nullopt;
  r.average = sum / static_cast<double>(r.octets);
  return r;
}

std::optional<DeltaF2> MeasureDeltaF2(std::span<const double> f, std::span<const std::uint8_t> bits, double limitHz) {
  const auto [off, share] = BestAlignment(bits, kAlternating);
  if (share < kPatternShare) return std::nullopt;
  DeltaF2 r;
  std::vector<double> values;
  for (std::size_t k = off; k + 8 <= bits.size(); k += 8) {
    if (!std::equal(kAlternating, kAlternating + 8, bits.begin() + static_cast<long>(k))) continue;
    double centre = 0.0;
    for (std::size_t i = 0; i < 8; ++i) centre += f[k + i];
    centre /= 8.0;
    for (std::size_t i = 0; i < 8; ++i) values.push_back(std::fabs(f[k + i] - centre));
  }
  if (values.empty()) return std::nullopt;
  r.bits = values.size();
  double sum = 0.0;
  for (double v : values) {
    sum += v;
    if (v < limitHz) ++r.below;
    r.largest = std::max(r.largest, v);
  }
  r.average = sum / static_cast<double>(values.size());
  // The value that 99.9 % of the bits reach: the 0.1 % lower quantile.
  const auto q = static_cast<std::size_t>(std::floor(0.001 * static_cast<double>(values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(q), values.end());
  r.max999 = values[q];
  return r;
}

namespace {

double Symbol(std::span<const std::uint8_t> bits, std::size_t k, std::size_t from, std::size_t to) {
  if (k < from || k >= to) return 0.0;
  return bits[k] ? 1.0 : -1.0;
}

}  // namespace

DeviationModel FitDeviation(std::span<const double> f, std::span<const std::uint8_t> bits, std::size_t from,
                            std::size_t to) {
  to = std::min(to, f.size());
  // Normal equations of f = c + a s + b n, n the neighbours' sum.
  double m[3][4] = {};
  for (std::size_t k = from; k < to; ++k) {
    const double row[3] = {1.0, Symbol(bits, k, from, to),
                           Symbol(bits, k - 1, from, to) + Symbol(bits, k + 1, from, to)};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] += row[i] * row[j];
      m[i][3] += row[i] * f[k];
    }
  }
  // Gaussian elimination with partial pivoting.
  for (int c = 0; c < 3; ++c) {
    int p = c;
    for (int r = c + 1; r < 3; ++r) {
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    }
    if (std::fabs(m[p][c]) < 1e-9) return {};
    for (int j = 0; j < 4; ++j) std::swap(m[c][j], m[p][j]);
    for (int r = 0; r < 3; ++r) {
      if (r == c) continue;
      const double q = m[r][c] / m[c][c];
      for (int j = c; j < 4; ++j) m[r][j] -= q * m[c][j];
    }
  }
  return {m[1][3] / m[1][1], m[2][3] / m[2][2]};
}

double CarrierOf(std::span<const double> f, std::span<const std::uint8_t> bits, std::size_t from, std::size_t to,
                 const DeviationModel& model) {
  to = std::min(to, f.size());
  if (to <= from) return 0.0;
  double sum = 0.0;
  for (std::size_t k = from; k < to; ++k) {
    // Neighbours outside [from, to) still shape f_k: take them from bits.
    const double own = bits[k] ? 1.0 : -1.0;
    const double left = k > 0 ? (bits[k - 1] ? 1.0 : -1.0) : 0.0;
    const double right = k + 1 < bits.size() ? (bits[k + 1] ? 1.0 : -1.0) : 0.0;
    sum += f[k] - model.own * own - model.neighbours * (left + right);
  }
  return sum / static_cast<double>(to - from);
}

std::vector<double> BlockFrequencies(std::span<const double> f, std::span<const std::uint8_t> bits, std::size_t from,
                                     std::size_t to, const DeviationModel& model) {
  std::vector<double> blocks;
  to = std::min(to, f.size());
  for (std::size_t k = from; k + 10 <= to; k += 10) blocks.push_back(CarrierOf(f, bits, k, k + 10, model));
  return blocks;
}

double MeanDeviation(std::span<const double> f, std::size_t from, std::size_t to, double carrier) {
  to = std::min(to, f.size());
  if (to <= from) return 0.0;
  double sum = 0.0;
  for (std::size_t k = from; k < to; ++k) sum += std::fabs(f[k] - carrier);
  return sum / static_cast<double>(to - from);
}

}  // namespace emu::bt
