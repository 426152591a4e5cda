// Packets per second of the virtual tester's Bluetooth analysis on one core:
// a whole DH5 (339 octets, 2.9 ms of air: 230 000 samples at 80 MS/s), a
// whole 3-DH5 (1021 octets) and an LE 1M packet of 255 octets, with 10 µs
// of silence on each side, to a filled zrapiResultBluetooth. The stages of
// the DH5 (CIC decimation, burst search, the spectrum figures) run on their
// own too, for their shares.
#include <benchmark/benchmark.h>

#include <complex>
#include <span>
#include <vector>

#include "bluetooth/bt_modulator.h"
#include "bluetooth/bt_packet.h"
#include "bluetooth/bt_spectrum.h"
#include "bluetooth/gfsk_receiver.h"
#include "dsp/cic_decimator.h"
#include "dut/random_source.h"
#include "instrument/bluetooth_result.h"
#include "zrapi.h"

namespace {

namespace bt = emu::bt;

zrapiCapture MakeCapture(const bt::Waveform& w) {
  std::vector<std::complex<double>> s(800);
  const auto packet = bt::ToTesterRate(w);
  s.insert(s.end(), packet.begin(), packet.end());
  s.resize(s.size() + 800);
  emu::RandomSource random(3);
  std::vector<double> re(s.size()), im(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    const std::complex<double> n = random.GaussianPair() * 1e-4;  // about 77 dB below the packet
    re[i] = s[i].real() + n.real();
    im[i] = s[i].imag() + n.imag();
  }
  zrapiCapture capture;
  capture.AssignSamples(re.data(), im.data(), static_cast<int>(s.size()));
  capture.sampleRate = 80e6;
  return capture;
}

zrapiCapture BrCapture(const char* type) {
  bt::BrPacketSettings s;
  s.type = bt::FindPacketType(type);
  return MakeCapture(bt::ModulateBr(bt::BuildBrPacket(s), *s.type, {}));
}

zrapiCapture LeCapture() {
  bt::LePacketSettings s;
  s.payloadLength = 255;
  return MakeCapture(bt::ModulateLe(bt::BuildLePacket(s), false, {}));
}

void Analyze(benchmark::State& state, const zrapiCapture& capture) {
  zrapiAnalysisBluetooth analysis;
  for (auto _ : state) benchmark::DoNotOptimize(emu::AnalyzeBluetoothCapture(capture, analysis));
  state.counters["packets_per_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Dh5(benchmark::State& state) { Analyze(state, BrCapture("DH5")); }
void BM_3Dh5(benchmark::State& state) { Analyze(state, BrCapture("3-DH5")); }
void BM_Le255(benchmark::State& state) { Analyze(state, LeCapture()); }

void BM_Dh5Cic(benchmark::State& state) {
  const zrapiCapture c = BrCapture("DH5");
  for (auto _ : state) {
    benchmark::DoNotOptimize(emu::dsp::CicDecimate8(c.realSamples, c.imagSamples, static_cast<std::size_t>(c.numSamples)));
  }
}

void BM_Dh5Bursts(benchmark::State& state) {
  const zrapiCapture c = BrCapture("DH5");
  const auto x = emu::dsp::CicDecimate8(c.realSamples, c.imagSamples, static_cast<std::size_t>(c.numSamples));
  for (auto _ : state) benchmark::DoNotOptimize(bt::FindBursts(x));
}

void BM_Dh5Spectrum(benchmark::State& state) {
  const zrapiCapture c = BrCapture("DH5");
  const auto x = emu::dsp::CicDecimate8(c.realSamples, c.imagSamples, static_cast<std::size_t>(c.numSamples));
  const auto b = bt::FindBursts(x).at(0);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bt::MeasureBurstSpectrum(std::span(x).subspan(b.start, b.stop - b.start), 10e6));
  }
}

void BM_Dh5FilterAndTiming(benchmark::State& state) {
  const zrapiCapture c = BrCapture("DH5");
  const auto x = emu::dsp::CicDecimate8(c.realSamples, c.imagSamples, static_cast<std::size_t>(c.numSamples));
  const auto b = bt::FindBursts(x).at(0);
  for (auto _ : state) {
    bt::ChannelFilter filter(x, 1.5e6, 10e6);
    benchmark::DoNotOptimize(bt::ReceiveGfsk(filter, b, 10.0, 10e6));
  }
}

BENCHMARK(BM_Dh5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_3Dh5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Le255)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dh5Cic)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dh5Bursts)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dh5FilterAndTiming)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Dh5Spectrum)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
