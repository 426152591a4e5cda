// The virtual tester's spectrum of a 1 ms capture at 80 MS/s (100 kHz
// resolution bandwidth, Hann window: 80 000 samples, 1153-sample segments
// every 576 samples) against its floor: a plain loop of the same FFTW
// transforms over the same segments, each copied into the zero-padded
// buffer. Both run in each iteration, one after the other, and are timed in
// this thread's processor time, so that a machine shared with other work
// slows both alike. Target: spectrum / floor at most 1.3.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <ctime>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "dsp/fft.h"
#include "dsp/spectrum_analysis.h"
#include "dsp/window.h"

namespace {

constexpr double kSampleRate = 80e6;
constexpr int kSamples = 80000;

double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_SpectrumOfOneMillisecond(benchmark::State& state) {
  std::mt19937 rng(5u);
  std::normal_distribution<double> gauss(0.0, 0.01);
  std::vector<double> re(kSamples), im(kSamples);
  for (int n = 0; n < kSamples; ++n) {
    const double angle = 2.0 * std::numbers::pi * 3.1e6 * n / kSampleRate;
    re[static_cast<std::size_t>(n)] = std::cos(angle) + gauss(rng);
    im[static_cast<std::size_t>(n)] = std::sin(angle) + gauss(rng);
  }
  emu::dsp::SpectrumSettings settings;  // 100 kHz, Hann, every segment that fits
  emu::dsp::Spectrum spectrum;
  std::string error;
  if (emu::dsp::EstimateSpectrum(re.data(), im.data(), kSamples, kSampleRate, settings, spectrum, error) != 0) {
    state.SkipWithError(error.c_str());
    return;
  }
  // The segmentation the estimate used: window length from its resolution
  // bandwidth, half-window hop, its transform length.
  const std::size_t fftSize = spectrum.freqHz.size();
  const int length = static_cast<int>(
      std::ceil(emu::dsp::NominalHalfPowerBandwidthBins(emu::dsp::WindowType::Hann) * kSampleRate / settings.resBwHz));
  const int hop = length / 2;
  const emu::dsp::FftPlan plan(fftSize);
  std::vector<std::complex<double>> buffer(fftSize);

  std::vector<double> spectrumSec, floorSec;
  for (auto _ : state) {
    double t0 = ThreadSeconds();
    emu::dsp::EstimateSpectrum(re.data(), im.data(), kSamples, kSampleRate, settings, spectrum, error);
    benchmark::DoNotOptimize(spectrum.powerDbm.data());
    double t1 = ThreadSeconds();
    for (int segment = 0; segment < spectrum.segments; ++segment) {
      const int start = segment * hop;
      for (int i = 0; i < length; ++i) {
        buffer[static_cast<std::size_t>(i)] = {re[static_cast<std::size_t>(start + i)],
                                               im[static_cast<std::size_t>(start + i)]};
      }
      std::fill(buffer.begin() + length, buffer.end(), std::complex<double>());
      plan.Forward(buffer.data());
      benchmark::DoNotOptimize(buffer.data());
    }
    double t2 = ThreadSeconds();
    spectrumSec.push_back(t1 - t0);
    floorSec.push_back(t2 - t1);
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double s = median(spectrumSec);
  const double f = median(floorSec);
  state.counters["segments"] = spectrum.segments;
  state.counters["fft_points"] = static_cast<double>(fftSize);
  state.counters["spectrum_ms"] = 1e3 * s;
  state.counters["fftw_loop_ms"] = 1e3 * f;
  state.counters["ratio"] = s / f;
}

}  // namespace

BENCHMARK(BM_SpectrumOfOneMillisecond)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
