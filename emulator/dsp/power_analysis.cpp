#include "dsp/power_analysis.h"

#include <algorithm>
#include <cmath>

namespace emu::dsp {
namespace {

double SamplePower(const double* real, const double* imag, int i) {
  const double re = real[i];
  const double im = imag != nullptr ? imag[i] : 0.0;
  return re * re + im * im;
}

void CloseBurst(Burst& burst, const double* real, const double* imag, int count) {
  double sum = 0.0;
  double peak = 0.0;
  for (int i = burst.start; i < burst.stop; ++i) {
    const double p = SamplePower(real, imag, i);
    sum += p;
    peak = std::max(peak, p);
  }
  burst.averageMw = sum / static_cast<double>(burst.stop - burst.start);
  burst.peakMw = peak;
  burst.complete = burst.start > 0 && burst.stop < count;
}

}  // namespace

PowerMeasurement MeasurePower(const double* real, const double* imag, int count, double sampleRate,
                              double minGapSec, double thresholdDb) {
  PowerMeasurement result;
  if (real == nullptr || count <= 0) return result;

  double sum = 0.0;
  for (int i = 0; i < count; ++i) {
    const double p = SamplePower(real, imag, i);
    sum += p;
    result.peakMw = std::max(result.peakMw, p);
  }
  result.averageMw = sum / static_cast<double>(count);
  if (result.peakMw <= 0.0) return result;

  const double threshold = result.peakMw * std::pow(10.0, -thresholdDb / 10.0);
  const int minGap = std::max(1, static_cast<int>(std::lround(minGapSec * sampleRate)));

  // Runs of samples at or above the threshold, joined across short gaps.
  int runStart = -1;
  int lastAbove = -1;
  for (int i = 0; i < count; ++i) {
    if (SamplePower(real, imag, i) < threshold) continue;
    if (runStart < 0) {
      runStart = i;
    } else if (i - lastAbove - 1 >= minGap) {
      result.bursts.push_back({runStart, lastAbove + 1});
      runStart = i;
    }
    lastAbove = i;
  }
  if (runStart >= 0) result.bursts.push_back({runStart, lastAbove + 1});

  double burstSum = 0.0;
  long long burstSamples = 0;
  for (Burst& burst : result.bursts) {
    CloseBurst(burst, real, imag, count);
    burstSum += burst.averageMw * static_cast<double>(burst.stop - burst.start);
    burstSamples += burst.stop - burst.start;
  }
  result.averageNoGapMw = burstSamples > 0 ? burstSum / static_cast<double>(burstSamples) : 0.0;
  return result;
}

}  // namespace emu::dsp
