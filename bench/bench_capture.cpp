// Collecting the largest sequence capture (255 packets of 1020 µs plus the
// tester's 3 µs, 20.9 million samples) from the virtual tester and cutting
// every packet out of it. Cut-outs point into the record, so their cost
// does not grow with the packet length.
#include <benchmark/benchmark.h>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace {

constexpr int kPackets = 255;
constexpr int kLengthUs = 1023;

// A started library on a virtual tester whose DUT sends a 0 dBm noise burst
// of 1000 µs every 1100 µs, and a one-step sequence of the largest capture.
class LargestCapture {
 public:
  LargestCapture() {
    ZREMU_Reset();
    hndl_ = ZREMU_CreateHandle();
    ZR6050EXT_Init(hndl_);
    ZREMU_DutTransmitter dut;
    ZREMU_DutDefaults(&dut);
    dut.waveform = ZREMU_DUT_NOISE_BURST;
    dut.burstUs = 1000.0;
    dut.idleUs = 100.0;
    ZREMU_DutSetTransmitter(&dut);
    const double ref = 10.0;
    const int length = kLengthUs, mode = 3, skip = 0, count = kPackets;
    // The library limits one plain capture to 123783 µs; the tester's
    // sequence itself takes the whole 255 packets.
    ZREXT_MpsTxSequenceBuild(&ref, &length, &mode, &skip, &count, 1, 2, -25.0, 2412);
  }
  ~LargestCapture() {
    ZR6050EXT_Terminate();
    ZREMU_DestroyHandle(hndl_);
  }
  bool Collect() {
    g_captureCnt = kPackets;
    return ZREXT_MpsInitiateCapture() == 0 && ZREXT_MpsFinishCapture() == 0;
  }
  // Every packet cut out; the sum of their first samples keeps the work.
  double CutAll() {
    double sum = 0.0;
    ZR6050EXT_FLAG isHt40 = 0;
    for (int i = 0; i < kPackets; ++i) {
      ZR6050EXT_GetSpecificCapture(i, &packet_, &isHt40);
      sum += packet_.realSamples[0];
      packet_.realSamples = nullptr;
      packet_.imagSamples = nullptr;
    }
    return sum;
  }
  long long Samples() const { return hndl_->capturedData->numSamples; }

 private:
  zrapiHndl* hndl_ = nullptr;
  zrapiCapture packet_;
};

void BM_FinishCaptureAndCutEveryPacket(benchmark::State& state) {
  LargestCapture capture;
  long long samples = 0;
  for (auto _ : state) {
    if (!capture.Collect()) {
      state.SkipWithError(ZREXT_GetLastErr());
      break;
    }
    benchmark::DoNotOptimize(capture.CutAll());
    samples += capture.Samples();
  }
  state.SetItemsProcessed(samples);
  state.counters["samples_per_capture"] = static_cast<double>(kPackets) * kLengthUs * 80;
}
BENCHMARK(BM_FinishCaptureAndCutEveryPacket)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CutEveryPacket(benchmark::State& state) {
  LargestCapture capture;
  if (!capture.Collect()) {
    state.SkipWithError(ZREXT_GetLastErr());
    return;
  }
  long long samples = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(capture.CutAll());
    samples += capture.Samples();
  }
  state.SetItemsProcessed(samples);
}
BENCHMARK(BM_CutEveryPacket)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
