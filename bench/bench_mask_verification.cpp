// Mask verification against its floor: one loop over the same spectrum that
// only sums the linear power (the 10^(p/10) that the occupied bandwidth needs
// anyway), computed as e^(p ln10 / 10), the cheapest honest way. Target:
// verification at most 2 times the floor (the counter "ratio").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <numbers>
#include <vector>

#include "store/measurement_store.h"
#include "support/thread_time.h"
#include "zr6050ext/zr6050ext.h"

namespace {

using zrbench::Median;
using zrbench::ThreadSeconds;

// An 802.11a/g-like spectrum over -40..+40 MHz: flat in the channel,
// rolling off outside it, with a deterministic ripple of about +-1 dB.
struct Spectrum {
  std::vector<double> freqHz;
  std::vector<double> powerDbm;

  explicit Spectrum(int count) {
    const double step = 80e6 / count;
    std::uint32_t state = 12345u;
    for (int i = 0; i < count; ++i) {
      const double f = -40e6 + step * i;
      const double a = std::fabs(f) / 1e6;
      const double shape = a < 8.5 ? 0.0 : -3.0 * (a - 8.5) - (a > 11 ? 10.0 : 0.0);
      state = state * 1664525u + 1013904223u;
      freqHz.push_back(f);
      powerDbm.push_back(-20.0 + (shape < -60.0 ? -60.0 : shape) +
                         2.0 * (static_cast<double>(state >> 8) / 16777216.0 - 0.5));
    }
  }
};

// The floor: the linear power of every point, summed.
double LinearPowerSum(const std::vector<double>& powerDbm) {
  double total = 0.0;
  for (double p : powerDbm) total += std::exp(p * (std::numbers::ln10 / 10.0));
  return total;
}

// Each iteration runs the verification and then the floor on the same
// spectrum, each timed in this thread's processor time, so that a machine
// shared with other work slows both alike; the counters are the medians and
// their ratio.
void BM_VerifyPowerMaskByData(benchmark::State& state) {
  const Spectrum s(static_cast<int>(state.range(0)));
  double violationPercent = 0.0, obwMHz = 0.0, obwStartMHz = 0.0, obwStopMHz = 0.0;
  ZR6050EXT_FLAG maskPass = 0;
  std::vector<double> verify, floor;
  int iteration = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    const int rc = ZR6050EXT_VerifyPowerMaskByData(
        s.freqHz.data(), s.powerDbm.data(), static_cast<int>(s.freqHz.size()), MASK_11AG, 0.0, 0.99,
        &violationPercent, &obwMHz, &maskPass, &obwStartMHz, &obwStopMHz);
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(obwMHz);
    const double middle = ThreadSeconds();
    benchmark::DoNotOptimize(LinearPowerSum(s.powerDbm));
    const double end = ThreadSeconds();
    verify.push_back(middle - start);
    floor.push_back(end - middle);
    // Every verification files one more result set per name; keep the store
    // from growing without bound.
    if (++iteration % 4096 == 0) {
      state.PauseTiming();
      zr6050ext::ClearMeasurementStores(0);
      state.ResumeTiming();
    }
  }
  const double verifyMedian = Median(verify);
  const double floorMedian = Median(floor);
  state.counters["verify_us"] = 1e6 * verifyMedian;
  state.counters["floor_us"] = 1e6 * floorMedian;
  state.counters["ratio"] = verifyMedian / floorMedian;
  state.counters["obwMHz"] = obwMHz;
}

}  // namespace

BENCHMARK(BM_VerifyPowerMaskByData)->Arg(4096)->Arg(65536)->Arg(1048576)->MinTime(2.0);
BENCHMARK_MAIN();
