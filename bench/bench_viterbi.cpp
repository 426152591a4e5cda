// Decoded information rate of the two Viterbi backends on a 1500-octet DATA
// field (12 022 bits through the tail) at 3 dB Eb/N0, soft values as an
// OFDM receiver hands them over.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/fec/viterbi.h"
#include "wlan/ofdm/ofdm_params.h"

namespace {

std::vector<float> NoisyBlock(std::size_t bits) {
  std::mt19937 rng(5);
  std::vector<std::uint8_t> info(bits, 0);
  for (std::size_t i = 0; i + 6 < bits; ++i) info[i] = static_cast<std::uint8_t>(rng() & 1U);
  const auto coded = emu::phy::ofdm::ConvolutionalEncode(info);
  std::normal_distribution<float> noise(0.0f, 0.7f);
  std::vector<float> soft(coded.size());
  for (std::size_t i = 0; i < coded.size(); ++i) soft[i] = ((coded[i] != 0 ? 1.0f : -1.0f) + noise(rng)) / 3.0f;
  return soft;
}

void Decode(benchmark::State& state, emu::dsp::ViterbiBackend backend) {
  if (!emu::dsp::ViterbiBackendAvailable(backend)) {
    state.SkipWithError("backend not built in");
    return;
  }
  const std::size_t bits = 16 + 8 * 1500 + 6;
  const std::vector<float> soft = NoisyBlock(bits);
  for (auto _ : state) benchmark::DoNotOptimize(emu::dsp::ViterbiDecode(soft, true, backend));
  state.counters["decoded_Mbit"] =
      benchmark::Counter(static_cast<double>(bits) * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ViterbiPortable(benchmark::State& state) { Decode(state, emu::dsp::ViterbiBackend::Portable); }
void BM_ViterbiLibfec(benchmark::State& state) { Decode(state, emu::dsp::ViterbiBackend::Libfec); }
BENCHMARK(BM_ViterbiPortable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViterbiLibfec)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
