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
// this thread's processor time (the machine may be shared), after a warm-up
// of both sides so that they run on the same heap state; the reported time
// is wall time. A difference of two timings of a machine that others share
// moves by points from run to run: scripts/library_share.py counts the share
// in instructions instead, to the instruction the same in every run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "support/full_measurement.h"
#include "support/thread_time.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace {

using zrbench::Check;
using zrbench::kCaptureUs;
using zrbench::kFreqMHz;
using zrbench::kLevelDbm;
using zrbench::kTriggerDb;
using zrbench::StartTester;
using zrbench::Median;
using zrbench::ThreadSeconds;

constexpr double kPeakToAverageDb = 10.0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
  return std::chrono::duration<double>(Clock::now() - from).count();
}

void LibraryMeasurement(int packets) { benchmark::DoNotOptimize(zrbench::LibraryMeasurement(packets)); }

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
  // One warm-up of each side: the capture record, the spectrum's plan and
  // buffers and the measurement store reach the size they keep, so the two
  // sides then run on the same heap and touch no fresh pages.
  LibraryMeasurement(packets);
  TesterShare(*hndl, packets);
  std::vector<double> run, tester, share;
  for (auto _ : state) {
    const auto start = Clock::now();
    const double startCpu = ThreadSeconds();
    LibraryMeasurement(packets);
    const double runCpu = ThreadSeconds() - startCpu;
    state.SetIterationTime(Seconds(start));
    const double replay = ThreadSeconds();
    TesterShare(*hndl, packets);
    const double testerCpu = ThreadSeconds() - replay;
    run.push_back(runCpu);
    tester.push_back(testerCpu);
    share.push_back(100.0 * (runCpu - testerCpu) / runCpu);
  }
  // Medians over the iterations, in this thread's processor time; the share's
  // spread is the range of the per-iteration figures.
  state.counters["run_cpu_ms"] = 1e3 * Median(run);
  state.counters["packets_per_cpu_s"] = packets / Median(run);
  state.counters["tester_ms"] = 1e3 * Median(tester);
  state.counters["library_share_%"] = Median(share);
  state.counters["share_min_%"] = *std::min_element(share.begin(), share.end());
  state.counters["share_max_%"] = *std::max_element(share.begin(), share.end());
  ZR6050EXT_Terminate();
  ZREMU_DestroyHandle(hndl);
}

// ---- Peak resident memory ----
// Each case runs in a child process of its own, so its peak resident set
// (wait4's ru_maxrss) counts that case alone, from the same start.

constexpr int kLargestHt40CaptureUs = 482;  // (482 + 3) us x 255 packets: the longest capture allowed
constexpr double kHt40FreqMHz = 5190.0;

// Runs `work` in a child; returns its peak resident set in bytes, or -1.
template <class Work>
double ChildPeakBytes(Work work) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int rc = work();
    _exit(rc);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1.0;
  }
  return 1024.0 * static_cast<double>(usage.ru_maxrss);
}

// The 255-packet measurement repeated 10 times against once. The virtual
// tester journals some 1500 calls a measurement and keeps the last 10 000,
// in storage taken once (control/journal_ring.h): small allocations per
// call, interleaved with the per-packet buffers, kept the heap from reusing
// what a measurement frees (2.1 times the peak of one measurement after 10).
// Argument 1 also clears the journal before each measurement, which should
// now make no difference.
void BM_PeakMemoryOfRepeatedMeasurement(benchmark::State& state) {
  const bool clearJournal = state.range(0) != 0;
  auto measure = [clearJournal](int times) {
    return ChildPeakBytes([times, clearJournal] {
      zrapiHndl* hndl = StartTester();
      for (int i = 0; i < times; ++i) {
        if (clearJournal) ZREMU_ClearJournal();
        LibraryMeasurement(255);
      }
      ZR6050EXT_Terminate();
      ZREMU_DestroyHandle(hndl);
      return 0;
    });
  };
  double once = 0.0, tenTimes = 0.0;
  for (auto _ : state) {
    once = measure(1);
    tenTimes = measure(10);
  }
  if (once <= 0.0 || tenTimes <= 0.0) state.SkipWithError("a measurement failed");
  state.counters["peak_once_MB"] = once / 1e6;
  state.counters["peak_10x_MB"] = tenTimes / 1e6;
  state.counters["ratio"] = tenTimes / once;
}

// The largest HT40 capture: three bands of 255 packets, joined into one
// record; peak resident set against the joined record's sample bytes.
void BM_PeakMemoryOfLargestHt40Capture(benchmark::State& state) {
  double peak = 0.0;
  double sampleBytes = 0.0;
  for (auto _ : state) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
      state.SkipWithError("pipe");
      return;
    }
    peak = ChildPeakBytes([&] {
      ZREMU_Reset();
      zrapiHndl* hndl = ZREMU_CreateHandle();
      if (ZR6050EXT_Init(hndl) != 0) return 1;
      ZREMU_DutTransmitter dut;
      ZREMU_DutDefaults(&dut);
      dut.levelDbm = kLevelDbm;
      dut.carrierHz = kHt40FreqMHz * 1e6;
      if (ZREMU_DutSetTransmitter(&dut) != 0) return 2;
      if (ZR6050EXT_InitiateMultiCaptureHT40(14, kHt40FreqMHz, kLevelDbm, kLargestHt40CaptureUs, 0, 255, 2,
                                             kTriggerDb) != 0 ||
          ZR6050EXT_FinishMultiCapture() != 0) {
        std::fprintf(stderr, "HT40 capture: %s\n", ZR6050EXT_GetLastErr());
        return 3;
      }
      const double bytes = 2.0 * sizeof(double) * hndl->capturedData->numSamples;
      if (write(pipeEnds[1], &bytes, sizeof bytes) != static_cast<ssize_t>(sizeof bytes)) return 4;
      return 0;
    });
    if (read(pipeEnds[0], &sampleBytes, sizeof sampleBytes) != static_cast<ssize_t>(sizeof sampleBytes)) peak = -1.0;
    close(pipeEnds[0]);
    close(pipeEnds[1]);
  }
  if (peak <= 0.0) state.SkipWithError("the HT40 capture failed");
  state.counters["samples_MB"] = sampleBytes / 1e6;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["ratio"] = peak / sampleBytes;
}

// First, while this process holds nothing of the library yet.
BENCHMARK(BM_PeakMemoryOfRepeatedMeasurement)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryOfLargestHt40Capture)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullMeasurement)->Arg(1)->Arg(16)->Arg(255)->MinTime(3.0)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
