// Packets per second of the virtual tester's 802.11b analysis on one core:
// a 1500-octet packet at 11 and at 1 Mbit/s (long preamble), captured at
// 80 MS/s with 30 dB SNR in 20 MHz, a 30 kHz carrier offset and 10 µs of
// silence on each side, through every stage to a filled zrapiResult11b.
// The share of each receiver stage is printed as a counter (percent of the
// time inside the analysis).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "instrument/dsss_result.h"
#include "wlan/dsss/dsss_analysis.h"
#include "wlan/dsss/dsss_tx.h"
#include "zrapi.h"

namespace {

namespace rx = emu::wlan::dsss;

zrapiCapture MakeCapture(rx::Rate rate) {
  rx::TxConfig config;
  config.rate = rate;
  std::mt19937 rng(1);
  config.psdu.resize(1500);
  for (auto& octet : config.psdu) octet = static_cast<std::uint8_t>(rng() & 0xFF);
  const auto packet = rx::Transmit(config).samples;
  std::vector<std::complex<double>> s(800);
  s.insert(s.end(), packet.begin(), packet.end());
  s.resize(s.size() + 800);
  // 30 dB in 20 MHz against the chips' 0.875 mW: 4 x that over 80 MHz.
  std::normal_distribution<double> gauss(0.0, std::sqrt(4.0 * 0.875e-3 / 2.0));
  for (std::size_t n = 0; n < s.size(); ++n) {
    s[n] = s[n] * std::polar(1.0, 2.0 * std::numbers::pi * 30e3 * static_cast<double>(n) / 80e6) +
           std::complex<double>(gauss(rng), gauss(rng));
  }
  std::vector<double> re(s.size()), im(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    re[i] = s[i].real();
    im[i] = s[i].imag();
  }
  zrapiCapture capture;
  capture.AssignSamples(re.data(), im.data(), static_cast<int>(s.size()));
  capture.sampleRate = 80e6;
  return capture;
}

void Analyze(benchmark::State& state, rx::Rate rate) {
  const zrapiCapture capture = MakeCapture(rate);
  zrapiAnalysis11b analysis;
  for (auto _ : state) benchmark::DoNotOptimize(rx::AnalyzeDsssCapture(capture, analysis));
  state.counters["packets_per_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);

  // Stage shares from a separate timed run of the same packet.
  std::vector<std::complex<double>> samples(static_cast<std::size_t>(capture.numSamples));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = {capture.realSamples[i], capture.imagSamples[i]};
  rx::StageTimes times;
  for (int i = 0; i < 20; ++i) rx::AnalyzePacket(samples, capture.sampleRate, 0.0, rx::SettingsOf(analysis), &times);
  double total = 0.0;
  for (double t : times.seconds) total += t;
  for (int s = 0; s < rx::StageTimes::kCount; ++s) {
    state.counters[std::string("%") + rx::StageTimes::kNames[static_cast<std::size_t>(s)]] =
        100.0 * times.seconds[static_cast<std::size_t>(s)] / total;
  }
}

void BM_Dsss11Mbps1500Octets(benchmark::State& state) { Analyze(state, rx::Rate::k11Mbps); }
void BM_Dsss1Mbps1500Octets(benchmark::State& state) { Analyze(state, rx::Rate::k1Mbps); }
BENCHMARK(BM_Dsss11Mbps1500Octets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dsss1Mbps1500Octets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
