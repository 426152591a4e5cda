// Speed of the measurement store on the analysis hot path: filing the result
// of an 802.11a/g packet (about 70 names), and reading averages back over 255
// packets, each against the plain work it cannot avoid: copying the same
// doubles with memcpy, or averaging the same values held in one contiguous
// array. The ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/result_unpacker.h"
#include "store/measurement_store.h"
#include "frame/averaging_kinds.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace {

constexpr int kPackets = 255;
constexpr int kSpectrumPoints = 4096;

std::vector<double> Ramp(int n, double start) {
  std::vector<double> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = start + 0.001 * i;
  return v;
}

// An 802.11a/g result as a 1500-byte packet of 200 OFDM symbols leaves it.
struct OfdmPacket {
  zrapiResultOFDM result;
  std::vector<const zrapiMeasurement*> vectors;
  std::size_t doubles = 0;  // real and imaginary doubles that filing copies

  OfdmPacket() {
    zrapiResultOFDM& r = result;
    r.dataRate = 54.0;
    r.numSymbols = 200;
    r.numPsduBytes = 1500;
    r.psdu.Assign(Ramp(1500, 0.0));
    r.hhEst.Assign(Ramp(64, 1.0), Ramp(64, -1.0));
    r.evmSymbols.Assign(Ramp(200, -30.0));
    r.startPointers.Assign(Ramp(22, 100.0));
    r.stopPointers.Assign(Ramp(22, 180.0));
    r.plcp.Assign(Ramp(24, 0.0));
    r.freq_vector.Assign(Ramp(100, 2e3));
    r.freq_vector_time.Assign(Ramp(100, 4e-6));
    zrapiMeasurement* scalars[] = {&r.evmAll,        &r.evmData,   &r.evmPilot,      &r.codingRate,
                                   &r.freqErr,       &r.clockErr,  &r.ampErr,        &r.ampErrDb,
                                   &r.phaseErr,      &r.rmsPhaseNoise, &r.rmsPowerNoGap, &r.rmsPower,
                                   &r.pkPower,       &r.rmsMaxAvgPower};
    double value = -30.0;
    for (zrapiMeasurement* m : scalars) m->AssignScalar(value += 0.5);
    for (const zrapiMeasurement* m :
         {&r.evmAll, &r.evmData, &r.evmPilot, &r.psdu, &r.startPointers, &r.stopPointers, &r.hhEst,
          &r.plcp, &r.codingRate, &r.freqErr, &r.clockErr, &r.ampErr, &r.ampErrDb, &r.phaseErr,
          &r.rmsPhaseNoise, &r.rmsPowerNoGap, &r.rmsPower, &r.pkPower, &r.rmsMaxAvgPower,
          &r.freq_vector, &r.freq_vector_time, &r.evmSymbols}) {
      vectors.push_back(m);
      doubles += static_cast<std::size_t>(m->length) * (m->imag != nullptr ? 2 : 1);
    }
  }
};

void BM_UnpackOfdmPacket(benchmark::State& state) {
  OfdmPacket packet;
  for (auto _ : state) {
    zr6050ext::ClearMeasurementStores(ANALYSIS_11AG);
    for (int i = 0; i < kPackets; ++i) {
      benchmark::DoNotOptimize(zr6050ext::UnpackResult(ANALYSIS_11AG, &packet.result, 0));
    }
  }
  state.SetItemsProcessed(state.iterations() * kPackets);
  state.counters["doubles/packet"] = static_cast<double>(packet.doubles);
}
BENCHMARK(BM_UnpackOfdmPacket)->Unit(benchmark::kMicrosecond);

// The same doubles of 255 packets copied into one preallocated array.
void BM_MemcpyOfdmPacket(benchmark::State& state) {
  OfdmPacket packet;
  std::vector<double> destination(packet.doubles * kPackets);
  for (auto _ : state) {
    double* out = destination.data();
    for (int i = 0; i < kPackets; ++i) {
      for (const zrapiMeasurement* m : packet.vectors) {
        const std::size_t n = static_cast<std::size_t>(m->length);
        std::memcpy(out, m->real, n * sizeof(double));
        out += n;
        if (m->imag != nullptr) {
          std::memcpy(out, m->imag, n * sizeof(double));
          out += n;
        }
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPackets);
}
BENCHMARK(BM_MemcpyOfdmPacket)->Unit(benchmark::kMicrosecond);

// The floors convert dB to linear the cheapest honest way, e^(x ln10 / 10),
// which costs about a third of std::pow(10, x / 10).
constexpr double kLn10Over10 = std::numbers::ln10 / 10.0;

// rmsPower (a power in dB) of 255 packets.
std::vector<double> PacketPowers() { return Ramp(kPackets, -20.0); }

void BM_GetDoubleMeasurements(benchmark::State& state) {
  zr6050ext::ClearMeasurementStores(0);
  zr6050ext::EnterAveragingKinds();
  for (double v : PacketPowers()) zr6050ext::FileScalar("rmsPower", v);
  double average = 0, minimum = 0, maximum = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ZR6050EXT_GetDoubleMeasurements("rmsPower", &average, &minimum, &maximum));
    benchmark::DoNotOptimize(average);
  }
}
BENCHMARK(BM_GetDoubleMeasurements);

void BM_PlainDoubleAverage(benchmark::State& state) {
  const std::vector<double> values = PacketPowers();
  for (auto _ : state) {
    double minimum = values[0], maximum = values[0], sum = 0.0;
    for (double v : values) {
      minimum = std::min(minimum, v);
      maximum = std::max(maximum, v);
      sum += std::exp(v * kLn10Over10);
    }
    double average = 10.0 * std::log10(sum / kPackets);
    benchmark::DoNotOptimize(average);
    benchmark::DoNotOptimize(minimum);
    benchmark::DoNotOptimize(maximum);
  }
}
BENCHMARK(BM_PlainDoubleAverage);

// Spectrum y (a power in dBm per bin) of 255 packets.
std::vector<double> PacketSpectrum(int packet) { return Ramp(kSpectrumPoints, -60.0 + 0.01 * packet); }

void BM_AverageVectorMeasurement(benchmark::State& state) {
  zr6050ext::ClearMeasurementStores(0);
  zr6050ext::EnterAveragingKinds();
  for (int p = 0; p < kPackets; ++p) {
    zrapiMeasurement y;
    y.Assign(PacketSpectrum(p));
    zr6050ext::FileRealVector("y", y, false);
  }
  std::vector<double> out(kSpectrumPoints);
  for (auto _ : state) {
    benchmark::DoNotOptimize(zr6050ext::AverageVectorMeasurement("y", out.data(), kSpectrumPoints));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AverageVectorMeasurement)->Unit(benchmark::kMicrosecond);

void BM_PlainVectorAverage(benchmark::State& state) {
  std::vector<double> values;
  for (int p = 0; p < kPackets; ++p) {
    const auto y = PacketSpectrum(p);
    values.insert(values.end(), y.begin(), y.end());
  }
  std::vector<double> out(kSpectrumPoints);
  for (auto _ : state) {
    std::fill(out.begin(), out.end(), 0.0);
    for (int p = 0; p < kPackets; ++p) {
      const double* y = values.data() + static_cast<std::size_t>(p) * kSpectrumPoints;
      for (int j = 0; j < kSpectrumPoints; ++j) out[static_cast<std::size_t>(j)] += std::exp(y[j] * kLn10Over10);
    }
    for (double& o : out) o = 10.0 * std::log10(o / kPackets);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainVectorAverage)->Unit(benchmark::kMicrosecond);

// Console output plus the CPU time of every benchmark, for the ratios (CPU
// time, because the build machines are shared and wall time is noisy).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // With repetitions, the median stands for the benchmark.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Iteration && !fromMedian[name]) {
        cpuTime[name] = run.GetAdjustedCPUTime();
      } else if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        cpuTime[name] = run.GetAdjustedCPUTime();
        fromMedian[name] = true;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, bool> fromMedian;
  std::map<std::string, double> cpuTime;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const struct {
    const char* what;
    const char* measured;
    const char* plain;
  } ratios[] = {
      {"unpack and file one OFDM packet / memcpy of its doubles", "BM_UnpackOfdmPacket",
       "BM_MemcpyOfdmPacket"},
      {"ZR6050EXT_GetDoubleMeasurements / plain loop", "BM_GetDoubleMeasurements",
       "BM_PlainDoubleAverage"},
      {"AverageVectorMeasurement / plain loop (target <= 1.5)", "BM_AverageVectorMeasurement",
       "BM_PlainVectorAverage"},
  };
  for (const auto& r : ratios) {
    const auto measured = reporter.cpuTime.find(r.measured);
    const auto plain = reporter.cpuTime.find(r.plain);
    if (measured == reporter.cpuTime.end() || plain == reporter.cpuTime.end()) continue;
    std::printf("ratio %s: %.2f\n", r.what, measured->second / plain->second);
  }
  if (const auto unpack = reporter.cpuTime.find("BM_UnpackOfdmPacket"); unpack != reporter.cpuTime.end()) {
    std::printf("unpack and file one OFDM packet: %.2f us\n", unpack->second / kPackets);
  }
  return 0;
}
