/*
 * Locates an OFDM packet in a capture. It computes per-sample power and sliding-window energies
 * with their peak. The burst span runs from the first to the last window within a threshold of
 * that peak. An autocorrelation search then looks for the 16-sample periodicity of the 802.11a/g
 * short training field. Sums are split into four independent running totals so the additions can
 * overlap. Failures throw AnalysisFailure with kNoPacket.
 */
#include "dsp/ofdm_detect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace emu::dsp::ofdm {
namespace {

constexpr int kShortPeriod = 16;          // 0.8 us at 20 MS/s
// The correlation covers 48 samples, three short periods, each compared with the sample one period
// later.
constexpr std::size_t kCorrelationLength = 48;
// A lag-16 correlation magnitude above 0.7 of the later samples' energy counts as short training.
// A perfectly periodic signal gives 1.
constexpr double kShortTrainingMetric = 0.7;

}  // namespace

void SamplePower(std::span<const Complex> x, std::vector<double>& power) {
  power.resize(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) power[n] = x[n].real() * x[n].real() + x[n].imag() * x[n].imag();
}

double SlidingSums(std::span<const double> power, std::size_t window, std::vector<double>& out) {
  out.clear();
  // With no full window, the output is empty and the result is 0.
  if (window == 0 || power.size() < window) return 0.0;
  const std::size_t count = power.size() - window + 1;
  out.resize(count);
  // out[n] = out[n - 1] + power[n + window - 1] - power[n - 1], taken four
  // steps at a time as four independent running sums (out[n] from
  // out[n - 4]), so the additions do not wait on each other.
  double sum = 0.0;
  for (std::size_t n = 0; n < window; ++n) sum += power[n];
  out[0] = sum;
  for (std::size_t n = 1; n < std::min<std::size_t>(count, 4); ++n) {
    sum += power[n + window - 1] - power[n - 1];
    out[n] = sum;
  }
  // largest[i] tracks the maximum of the sums whose index is i mod 4. Lanes with no sum yet are
  // seeded with out[0], so the final maximum is always one of the real sums.
  std::array<double, 4> largest{out[0], out[0], out[0], out[0]};
  for (std::size_t n = 1; n < std::min<std::size_t>(count, 4); ++n) largest[n] = out[n];
  for (std::size_t n = 4; n < count; ++n) {
    const double in = power[n + window - 4] + power[n + window - 3] + power[n + window - 2] + power[n + window - 1];
    const double gone = power[n - 4] + power[n - 3] + power[n - 2] + power[n - 1];
    // in - gone is the change over four steps. With window 16 and n = 4, out[4] = out[0] +
    // power[16..19] - power[0..3].
    out[n] = out[n - 4] + (in - gone);
    largest[n % 4] = std::max(largest[n % 4], out[n]);
  }
  return std::max(std::max(largest[0], largest[1]), std::max(largest[2], largest[3]));
}

MaxAndSum LargestAndTotal(std::span<const double> values) {
  MaxAndSum result;
  // Empty input returns a default MaxAndSum.
  if (values.empty()) return result;
  std::array<double, 4> peak{values[0], values[0], values[0], values[0]}, total{};
  std::size_t n = 0;
  for (; n + 4 <= values.size(); n += 4) {
    for (std::size_t i = 0; i < 4; ++i) {
      total[i] += values[n + i];
      peak[i] = peak[i] < values[n + i] ? values[n + i] : peak[i];
    }
  }
  // Elements left after the last full group of four go into lane 0.
  for (; n < values.size(); ++n) {
    total[0] += values[n];
    peak[0] = peak[0] < values[n] ? values[n] : peak[0];
  }
  result.max = std::max(std::max(peak[0], peak[1]), std::max(peak[2], peak[3]));
  result.sum = (total[0] + total[1]) + (total[2] + total[3]);
  return result;
}

BurstSpan DetectBurst(std::span<const double> power, double sampleRate, double thresholdDb) {
  const std::size_t window =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(0.8e-6 * sampleRate)));
  if (power.size() < window) throw AnalysisFailure(kNoPacket, "the capture is shorter than 0.8 us");
  std::vector<double> energy;
  const double peak = SlidingSums(power, window, energy);
  const std::size_t count = energy.size();
  if (!(peak > 0.0)) throw AnalysisFailure(kNoPacket, "no burst: the capture holds only zeros");
  // The level lies thresholdDb below the peak, so 20 dB gives peak / 100. The peak is itself one
  // of the energies, so both scans below stop at or before it.
  const double level = peak * std::pow(10.0, -thresholdDb / 10.0);
  std::size_t first = 0;
  while (energy[first] < level) ++first;
  std::size_t last = count - 1;
  while (energy[last] < level) --last;
  // The end is exclusive: the last qualifying window starts at last and covers window samples.
  return {first, last + window};
}

std::size_t FindShortTraining(std::span<const Complex> x, std::size_t from, std::size_t searchLength) {
  const std::size_t span = kCorrelationLength + kShortPeriod;
  if (x.size() < span) throw AnalysisFailure(kNoPacket, "the burst is too short for an OFDM preamble");
  // The search stops where a full correlation span still fits in x, even if searchLength reaches
  // further.
  const std::size_t end = std::min(from + searchLength, x.size() - span + 1);
  for (std::size_t n = from; n < end; ++n) {
    Complex correlation = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < kCorrelationLength; ++i) {
      correlation += x[n + i + kShortPeriod] * std::conj(x[n + i]);
      energy += std::norm(x[n + i + kShortPeriod]);
    }
    // The earliest start that passes is returned. Zero energy is rejected, so a silent stretch
    // never matches.
    if (energy > 0.0 && std::abs(correlation) > kShortTrainingMetric * energy) return n;
  }
  throw AnalysisFailure(kNoPacket,
                        "no 802.11a/g OFDM short training found at the start of the burst "
                        "(not an OFDM packet?)");
}

}  // namespace emu::dsp::ofdm
