#include "dsp/ofdm_detect.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace emu::dsp::ofdm {
namespace {

constexpr int kShortPeriod = 16;          // 0.8 us at 20 MS/s
constexpr std::size_t kCorrelationLength = 48;
constexpr double kShortTrainingMetric = 0.7;

}  // namespace

BurstSpan DetectBurst(std::span<const Complex> capture, double sampleRate, double thresholdDb) {
  const std::size_t window =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(0.8e-6 * sampleRate)));
  if (capture.size() < window) throw AnalysisFailure(kNoPacket, "the capture is shorter than 0.8 us");
  // Sliding sums of |s|^2 over `window` samples, from the running total.
  const std::size_t count = capture.size() - window + 1;
  std::vector<double> energy(count);
  double sum = 0.0;
  for (std::size_t n = 0; n < window; ++n) sum += std::norm(capture[n]);
  energy[0] = sum;
  for (std::size_t n = 1; n < count; ++n) {
    sum += std::norm(capture[n + window - 1]) - std::norm(capture[n - 1]);
    energy[n] = sum;
  }
  const double peak = *std::max_element(energy.begin(), energy.end());
  if (!(peak > 0.0)) throw AnalysisFailure(kNoPacket, "no burst: the capture holds only zeros");
  const double level = peak * std::pow(10.0, -thresholdDb / 10.0);
  std::size_t first = 0;
  while (energy[first] < level) ++first;
  std::size_t last = count - 1;
  while (energy[last] < level) --last;
  return {first, last + window};
}

std::size_t FindShortTraining(std::span<const Complex> x, std::size_t from, std::size_t searchLength) {
  const std::size_t span = kCorrelationLength + kShortPeriod;
  if (x.size() < span) throw AnalysisFailure(kNoPacket, "the burst is too short for an OFDM preamble");
  const std::size_t end = std::min(from + searchLength, x.size() - span + 1);
  for (std::size_t n = from; n < end; ++n) {
    Complex correlation = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < kCorrelationLength; ++i) {
      correlation += x[n + i + kShortPeriod] * std::conj(x[n + i]);
      energy += std::norm(x[n + i + kShortPeriod]);
    }
    if (energy > 0.0 && std::abs(correlation) > kShortTrainingMetric * energy) return n;
  }
  throw AnalysisFailure(kNoPacket,
                        "no 802.11a/g OFDM short training found at the start of the burst "
                        "(not an OFDM packet?)");
}

}  // namespace emu::dsp::ofdm
