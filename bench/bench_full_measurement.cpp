// A whole multi-packet measurement on the virtual tester (Initiate, Finish,
// ZR6050EXT_AnalyzePower, ZR6050EXT_AnalyzeMaskMeasurement and the getters)
// for 1, 16 and 255 packets, and the part of it spent inside the extension
// library.
//
// Each iteration runs the measurement through the library, then replays the
// virtual tester's own share of it without the library: the same sequence
// capture and, on the same packets, the same power and spectrum analyses.
// The library's share is what the measurement costs beyond that replay:
// cutting, unpacking and filing, averaging, the data-rate check, the power
// on the training symbols and the mask verification. The split is taken in
// processor time (the machine may be shared); the reported time is wall time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace {

constexpr int kDataRate = 4;  // 802.11a/g 6 Mbit/s: the power analysis also measures the training symbols
constexpr double kFreqMHz = 2412.0;
constexpr double kLevelDbm = -10.0;
constexpr int kCaptureUs = 200;
constexpr double kPeakToAverageDb = 10.0;
constexpr double kTriggerDb = -25.0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

double ProcessorSeconds(std::clock_t from) {
  return static_cast<double>(std::clock() - from) / CLOCKS_PER_SEC;
}

void Check(int rc, const char* what) {
  if (rc != 0) {
    std::fprintf(stderr, "%s failed with %d: %s\n", what, rc, ZR6050EXT_GetLastErr());
    std::abort();
  }
}

zrapiHndl* StartTester() {
  ZREMU_Reset();
  zrapiHndl* hndl = ZREMU_CreateHandle();
  Check(ZR6050EXT_Init(hndl), "ZR6050EXT_Init");
  ZREMU_DutTransmitter dut;
  ZREMU_DutDefaults(&dut);
  dut.levelDbm = kLevelDbm;
  dut.addNoise = 1;
  dut.snrDb = 45.0;
  Check(ZREMU_DutSetTransmitter(&dut), "ZREMU_DutSetTransmitter");
  return hndl;
}

void LibraryMeasurement(int packets) {
  Check(ZR6050EXT_InitiateMultiCapture(kDataRate, kFreqMHz, kLevelDbm, kCaptureUs, 0, packets, 2, kTriggerDb),
        "ZR6050EXT_InitiateMultiCapture");
  Check(ZR6050EXT_FinishMultiCapture(), "ZR6050EXT_FinishMultiCapture");
  Check(ZR6050EXT_AnalyzePower(), "ZR6050EXT_AnalyzePower");
  double average = 0, minimum = 0, maximum = 0;
  Check(ZR6050EXT_GetDoubleMeasurements("P_av_each_burst_dBm", &average, &minimum, &maximum), "burst power");
  Check(ZR6050EXT_GetDoubleMeasurements("POWER_LTS_RMS_DBM", &average, &minimum, &maximum), "LTS power");
  Check(ZR6050EXT_AnalyzeMaskMeasurement(MASK_11AG, 0.99), "ZR6050EXT_AnalyzeMaskMeasurement");
  Check(ZR6050EXT_GetDoubleMeasurements("VIOLATION_PERCENT_VSA1", &average, &minimum, &maximum), "violation");
  Check(ZR6050EXT_GetDoubleMeasurements("OBW_MHZ_VSA1", &average, &minimum, &maximum), "OBW");
  int points = 0;
  Check(ZR6050EXT_GetNumberOfMeasurementElements("y", 0, &points), "spectrum size");
  static double spectrum[1 << 16];
  int size = 0;
  Check(ZR6050EXT_GetVectorMeasurement("y", spectrum, static_cast<int>(sizeof spectrum / sizeof spectrum[0]),
                                       &size, 0),
        "spectrum");
  benchmark::DoNotOptimize(average + spectrum[0]);
}

// The virtual tester's work of the same measurement, called directly.
void TesterShare(zrapiHndl& hndl, int packets) {
  const double refLevel = kLevelDbm + kPeakToAverageDb;
  const int lengthUs = kCaptureUs + 3;
  const int stepMode = 3;
  const int skip = 0;
  Check(hndl.SetTxRx(), "SetTxRx");
  Check(ZREXT_MpsTxSequenceBuild(&refLevel, &lengthUs, &stepMode, &skip, &packets, 1, 2, kTriggerDb,
                                 static_cast<int>(kFreqMHz)),
        "ZREXT_MpsTxSequenceBuild");
  Check(ZREXT_MpsInitiateCapture(), "ZREXT_MpsInitiateCapture");
  Check(ZREXT_MpsFinishCapture(), "ZREXT_MpsFinishCapture");

  const zrapiCapture& record = *hndl.capturedData;
  const int length = record.numSamples / packets - 2;
  zrapiAnalysisPower power;
  zrapiAnalysisFFT fft;
  zrapiCapture packet;
  packet.sampleRate = record.sampleRate;
  for (zrapiAnalysis* analysis : {static_cast<zrapiAnalysis*>(&power), static_cast<zrapiAnalysis*>(&fft)}) {
    hndl.currentAnalysis = analysis;
    for (int i = 0; i < packets; ++i) {
      packet.numSamples = length;
      packet.realSamples = record.realSamples + static_cast<long long>(i) * length;
      packet.imagSamples = record.imagSamples + static_cast<long long>(i) * length;
      Check(hndl.Analyze(&packet), "Analyze");
    }
  }
  hndl.currentAnalysis = nullptr;
  packet.realSamples = nullptr;
  packet.imagSamples = nullptr;
}

void BM_FullMeasurement(benchmark::State& state) {
  const int packets = static_cast<int>(state.range(0));
  zrapiHndl* hndl = StartTester();
  double total = 0.0;
  double tester = 0.0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const std::clock_t startCpu = std::clock();
    LibraryMeasurement(packets);
    total += ProcessorSeconds(startCpu);
    state.SetIterationTime(Seconds(start));
    const std::clock_t replay = std::clock();
    TesterShare(*hndl, packets);
    tester += ProcessorSeconds(replay);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["tester_ms"] = 1e3 * tester / iterations;
  state.counters["library_ms"] = 1e3 * (total - tester) / iterations;
  state.counters["library_share_%"] = 100.0 * (total - tester) / total;
  ZR6050EXT_Terminate();
  ZREMU_DestroyHandle(hndl);
}

BENCHMARK(BM_FullMeasurement)->Arg(1)->Arg(16)->Arg(255)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
