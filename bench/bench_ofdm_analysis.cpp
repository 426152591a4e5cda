// Packets per second of the virtual tester's 802.11a/g analysis on one core:
// a 1500-octet packet at 54 and at 6 Mbit/s, captured at 80 MS/s with 35 dB
// SNR and 2 us of silence on each side, through every stage to a filled
// zrapiResultOFDM. The share of each receiver stage is printed as a counter
// (percent of the time inside the analysis).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dsp/resampler.h"
#include "instrument/ofdm_result.h"
#include "wlan/ofdm/legacy_analysis.h"
#include "wlan/ofdm/legacy_tx.h"
#include "zrapi.h"

namespace {

namespace rx = emu::dsp::ofdm;

zrapiCapture MakeCapture(int rateMbps) {
  emu::phy::ofdm::TxConfig config;
  config.rateMbps = rateMbps;
  std::mt19937 rng(1);
  config.psdu.resize(1500);
  for (auto& octet : config.psdu) octet = static_cast<std::uint8_t>(rng() & 0xFF);
  std::vector<std::complex<double>> s(40);
  const auto packet = emu::phy::ofdm::Transmit(config).samples;
  s.insert(s.end(), packet.begin(), packet.end());
  s.resize(s.size() + 40);
  // 35 dB per subcarrier: noise over 64 bins against 52 unit subcarriers
  // of a 1/64-scaled transform.
  std::normal_distribution<double> gauss(0.0, std::sqrt(std::pow(10.0, -3.5) / 64.0 / 2.0));
  for (auto& x : s) x += std::complex<double>(gauss(rng), gauss(rng));
  s = emu::dsp::Resample(s, 20e6, 80e6);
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

void Analyze(benchmark::State& state, int rateMbps) {
  const zrapiCapture capture = MakeCapture(rateMbps);
  zrapiAnalysisOFDM analysis;
  for (auto _ : state) benchmark::DoNotOptimize(rx::AnalyzeOfdmCapture(capture, analysis));
  state.counters["packets_per_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);

  // Stage shares from a separate timed run of the same packet.
  std::vector<std::complex<double>> samples(static_cast<std::size_t>(capture.numSamples));
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = {capture.realSamples[i], capture.imagSamples[i]};
  rx::StageTimes times;
  for (int i = 0; i < 200; ++i) rx::AnalyzePacket(samples, capture.sampleRate, rx::SettingsOf(analysis), &times);
  double total = 0.0;
  for (double t : times.seconds) total += t;
  for (int s = 0; s < rx::StageTimes::kCount; ++s) {
    state.counters[std::string("%") + rx::StageTimes::kNames[static_cast<std::size_t>(s)]] =
        100.0 * times.seconds[static_cast<std::size_t>(s)] / total;
  }
}

void BM_Ofdm54Mbps1500Octets(benchmark::State& state) { Analyze(state, 54); }
void BM_Ofdm6Mbps1500Octets(benchmark::State& state) { Analyze(state, 6); }
BENCHMARK(BM_Ofdm54Mbps1500Octets)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Ofdm6Mbps1500Octets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
