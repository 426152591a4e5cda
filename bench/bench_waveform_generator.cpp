// MSWF_GenerateMultiSegmentWaveform against a memcpy of the same samples
// (32 waveforms of 16000 samples, 64 of 100000), without the file write
// (null ".mod" name), and the write throughput of the capture-file format
// (".mod" plus marker file).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "waveform/waveform_generator.h"
#include "zr6050ext/zr6050ext.h"

namespace {

struct Workload {
  std::vector<std::string> names;
  std::vector<const char*> pointers;
  std::vector<double> adjustDb;
  std::vector<int> overlapUs;
};

// Fills the generator's store with `count` analysed waveforms of `samples`
// samples (800-sample head and 400-sample tail gaps), every other one with
// a 3 dB power adjustment so that half the copies are scaled.
Workload Prepare(int count, int samples) {
  zr6050ext::ClearGeneratorStore();
  std::mt19937_64 random(7);
  std::normal_distribution<double> gauss(0.0, 0.01);
  Workload w;
  for (int k = 0; k < count; ++k) {
    zr6050ext::WaveformRecord r;
    r.sampleCount = samples;
    r.headGapSamples = 800;
    r.tailGapSamples = 400;
    r.burstPeakToAverageDb = 10.0;
    r.realSamples.resize(static_cast<std::size_t>(samples));
    r.imagSamples.resize(static_cast<std::size_t>(samples));
    for (int s = 0; s < samples; ++s) {
      r.realSamples[static_cast<std::size_t>(s)] = gauss(random);
      r.imagSamples[static_cast<std::size_t>(s)] = gauss(random);
    }
    w.names.push_back("wave" + std::to_string(k) + ".mod");
    zr6050ext::StoreGeneratorWaveform(w.names.back(), std::move(r));
    w.adjustDb.push_back(k % 2 == 0 ? 0.0 : -3.0);
    w.overlapUs.push_back(0);
  }
  for (const auto& n : w.names) w.pointers.push_back(n.c_str());
  return w;
}

void SetThroughput(benchmark::State& state, int count, int samples) {
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(count) * samples * 2 *
                          static_cast<int64_t>(sizeof(double)));
}

// Generates the prepared waveforms, writing them to modFileName unless it is
// null.
void RunGeneration(benchmark::State& state, const char* modFileName) {
  const int count = static_cast<int>(state.range(0));
  const int samples = static_cast<int>(state.range(1));
  const Workload w = Prepare(count, samples);
  for (auto _ : state) {
    int total = 0;
    int remaining = 0;
    const int rc = MSWF_GenerateMultiSegmentWaveform(modFileName, count, w.pointers.data(), w.adjustDb.data(),
                                                     w.overlapUs.data(), &total, &remaining, 1);
    if (rc != 0) state.SkipWithError(modFileName ? "generation or save failed" : "generation failed");
    benchmark::DoNotOptimize(total);
  }
  SetThroughput(state, count, samples);
}

void BM_Generate(benchmark::State& state) { RunGeneration(state, nullptr); }

// The same samples copied into one destination of the whole length.
void BM_Memcpy(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const int samples = static_cast<int>(state.range(1));
  const Workload w = Prepare(count, samples);
  const std::size_t total = static_cast<std::size_t>(count) * static_cast<std::size_t>(samples);
  std::vector<double> re(total);
  std::vector<double> im(total);
  for (auto _ : state) {
    std::size_t at = 0;
    for (const std::string& name : w.names) {
      const zr6050ext::WaveformRecord& r = *zr6050ext::StoredWaveform(name);
      std::memcpy(re.data() + at, r.realSamples.data(), r.realSamples.size() * sizeof(double));
      std::memcpy(im.data() + at, r.imagSamples.data(), r.imagSamples.size() * sizeof(double));
      at += r.realSamples.size();
    }
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
    benchmark::ClobberMemory();
  }
  SetThroughput(state, count, samples);
}

void BM_GenerateAndWrite(benchmark::State& state) {
  RunGeneration(state, "bench_generated.mod");
  std::remove("bench_generated.mod");
  std::remove("bench_generated.txt");
}

BENCHMARK(BM_Generate)->Args({32, 16000})->Args({64, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Memcpy)->Args({32, 16000})->Args({64, 100000})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateAndWrite)->Args({32, 16000})->Args({64, 100000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
