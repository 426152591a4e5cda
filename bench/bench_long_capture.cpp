// The first 802.11a/g packet of a long capture against the same packet in a
// short one: time and memory of the analysis should follow the packet, not
// the capture. The capture holds 1500-octet 54 Mbit/s packets (35 dB SNR,
// 20 us apart) at 80 MS/s; the short one is the first of them with its gap,
// the long one the capture memory's 2^25 samples (about 1 000 packets).
//
// Each case runs in a child process of its own, from the same start. Times
// are the processor time of the analysing thread (the machine may be shared
// with other work), wall time beside them:
//   first_packet_ms  the first AnalyzeOfdmCapture in the process (its
//                    buffers grow and its pages are touched for the first
//                    time), the benchmark's reported time; first_wall_ms;
//   again_ms         the same call repeated (median of 5);
//   peak_MB          resident memory above what the process held with the
//                    capture made and before the first analysis (the peak,
//                    VmHWM, reset just before it);
//   kept_MB          resident memory after the capture is freed, above what
//                    the process held before the capture was made: what the
//                    analysis keeps between packets.
// Linux only (/proc/self).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "dsp/resampler.h"
#include "instrument/ofdm_result.h"
#include "support/thread_time.h"
#include "wlan/ofdm/legacy_tx.h"
#include "zrapi.h"

namespace {

constexpr std::size_t kLongSamples = std::size_t{1} << 25;
constexpr std::size_t kGapSamples = 20 * 80;  // 20 us at 80 MS/s

using Complex = std::complex<double>;

// One period: the packet at 80 MS/s with noise, then kGapSamples of noise.
std::vector<Complex> Period() {
  emu::phy::ofdm::TxConfig config;
  config.rateMbps = 54;
  std::mt19937 rng(1);
  config.psdu.resize(1500);
  for (auto& octet : config.psdu) octet = static_cast<std::uint8_t>(rng() & 0xFF);
  std::vector<Complex> s = emu::phy::ofdm::Transmit(config).samples;
  s = emu::dsp::Resample(s, 20e6, 80e6);
  s.resize(s.size() + kGapSamples);
  std::normal_distribution<double> gauss(0.0, std::sqrt(std::pow(10.0, -3.5) / 64.0 / 2.0));
  for (auto& x : s) x += Complex(gauss(rng), gauss(rng));
  return s;
}

// `count` samples: the period repeated, starting with kGapSamples of its
// noise so that the first packet starts inside the capture.
void Fill(zrapiCapture& capture, std::size_t count) {
  const std::vector<Complex> period = Period();
  std::vector<double> re(count), im(count);
  for (std::size_t n = 0; n < count; ++n) {
    const Complex& x = period[(n + period.size() - kGapSamples) % period.size()];
    re[n] = x.real();
    im[n] = x.imag();
  }
  capture.AssignSamples(re.data(), im.data(), static_cast<int>(count));
  capture.sampleRate = 80e6;
}

// Bytes of /proc/self/status's line `key` (kB), 0 when absent.
double StatusBytes(const char* key) {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0.0;
  char line[256];
  double kib = 0.0;
  const std::size_t length = std::strlen(key);
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, key, length) == 0 && line[length] == ':') kib = std::atof(line + length + 1);
  }
  std::fclose(f);
  return 1024.0 * kib;
}

// Resets VmHWM to the current resident set; false where the kernel refuses.
bool ResetPeak() {
  std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
  if (f == nullptr) return false;
  const bool done = std::fputs("5", f) >= 0;
  return std::fclose(f) == 0 && done;
}

struct Figures {
  double firstSec = 0.0, firstWallSec = 0.0, againSec = 0.0, peakBytes = 0.0, keptBytes = 0.0;
  int ok = 0;
};

using Clock = std::chrono::steady_clock;

Figures Measure(std::size_t samples) {
  Figures f;
  const double start = StatusBytes("VmRSS");
  zrapiAnalysisOFDM analysis;
  {
    zrapiCapture capture;
    Fill(capture, samples);
    const double before = StatusBytes("VmRSS");
    if (!ResetPeak()) {
      std::fprintf(stderr, "cannot reset the peak resident set\n");
      return f;
    }
    const auto t0 = Clock::now();
    const double cpu0 = zrbench::ThreadSeconds();
    const auto result = emu::dsp::ofdm::AnalyzeOfdmCapture(capture, analysis);
    f.firstSec = zrbench::ThreadSeconds() - cpu0;
    f.firstWallSec = std::chrono::duration<double>(Clock::now() - t0).count();
    f.peakBytes = StatusBytes("VmHWM") - before;
    // Random octets carry no valid FCS: the packet counts as analysed when
    // SIGNAL and the whole PSDU came out.
    if (result->dataRate != 54 || result->numPsduBytes != 1500 || result->psdu.length != 8 * 1500) {
      std::fprintf(stderr, "the first packet was not analysed whole\n");
      return f;
    }
    std::vector<double> again;
    for (int i = 0; i < 5; ++i) {
      const double cpu1 = zrbench::ThreadSeconds();
      benchmark::DoNotOptimize(emu::dsp::ofdm::AnalyzeOfdmCapture(capture, analysis));
      again.push_back(zrbench::ThreadSeconds() - cpu1);
    }
    f.againSec = zrbench::Median(again);
  }
  f.keptBytes = StatusBytes("VmRSS") - start;
  f.ok = 1;
  return f;
}

// Measure(samples) in a child process.
bool MeasureInChild(std::size_t samples, Figures& figures) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(ends[0]);
    Figures f{};
    try {
      f = Measure(samples);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "analysis: %s\n", e.what());
      f.ok = 0;
    }
    const bool written = write(ends[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
    _exit(written ? 0 : 1);
  }
  close(ends[1]);
  const bool read_ = pid > 0 && read(ends[0], &figures, sizeof figures) == static_cast<ssize_t>(sizeof figures);
  close(ends[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return read_ && figures.ok == 1;
}

void BM_FirstPacket(benchmark::State& state) {
  const std::size_t samples = state.range(0) == 0 ? Period().size() : kLongSamples;
  Figures f;
  for (auto _ : state) {
    if (!MeasureInChild(samples, f)) {
      state.SkipWithError("the analysis failed, or /proc/self cannot be read or reset");
      return;
    }
    state.SetIterationTime(f.firstSec);
  }
  state.counters["samples"] = static_cast<double>(samples);
  state.counters["first_packet_ms"] = 1e3 * f.firstSec;
  state.counters["first_wall_ms"] = 1e3 * f.firstWallSec;
  state.counters["again_ms"] = 1e3 * f.againSec;
  state.counters["peak_MB"] = f.peakBytes / 1e6;
  state.counters["kept_MB"] = f.keptBytes / 1e6;
}
// Argument 0: the short capture; 1: 2^25 samples.
BENCHMARK(BM_FirstPacket)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
