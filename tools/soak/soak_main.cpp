// Soak of the extension library on the virtual tester: the full measurement
// cycle of a production test program, repeated (10 000 times by default),
// with resident memory, time per cycle, the journal's size and (with glibc)
// the C heap's size and its allocated part every 1 000 cycles. A cycle:
//   - a multi-packet capture of four packets and every analysis on it, each
//     result read back through the getters;
//   - a multi-analysis capture (EVM, mask, power, power on the long training
//     symbols, spectrum entries) and its analyses;
//   - a multi-segment waveform of three bursts, finalized into the generator;
//   - a receiver PER sweep and its results;
//   - a capture saved to a file and loaded back.
// It leaves the virtual tester's journal, scripts and captures alone, as a
// long-running program would. Exit status 0 when resident memory at the end
// is within --rss-limit-kib (1024) of its value at the first report, 1 when
// it grew more, 2 when a step that must work failed.
//
// Usage: zr6050_soak [--cycles N] [--report-every N] [--rss-limit-kib N]
// Runs in the current folder (it writes burst, waveform and capture files).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "process_memory.h"
#include "zr6050ext/zr6050ext.h"
#include "zremu_control.h"
#include "zremu_dut.h"
#include "zremu_waveform.h"
#include "zrapi.h"

namespace {

struct Options {
  long cycles = 10000;
  long reportEvery = 1000;
  long rssLimitKib = 1024;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (value <= 0) return false;
    if (std::strcmp(argv[i], "--cycles") == 0) {
      options.cycles = value;
    } else if (std::strcmp(argv[i], "--report-every") == 0) {
      options.reportEvery = value;
    } else if (std::strcmp(argv[i], "--rss-limit-kib") == 0) {
      options.rssLimitKib = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

// A step that must work; the soak stops at the first that does not.
bool Must(int rc, const char* what) {
  if (rc == 0) return true;
  std::fprintf(stderr, "soak: %s failed with %d: %s", what, rc, ZR6050EXT_GetLastErr());
  return false;
}

const char* const kScalars[] = {"rmsPowerNoGap", "rmsPower", "pkPower", "evmAll", "freqErr", "POWER_LTS_RMS_DBM"};
const char* const kVectors[] = {"startPointers", "stopPointers", "x", "y", "P_av_each_burst"};

// Reads back what the last analysis filed, as a test program would.
void ReadResults() {
  std::vector<double> values(4096);
  for (const char* name : kScalars) {
    double average = 0, minimum = 0, maximum = 0;
    ZR6050EXT_GetDoubleMeasurements(name, &average, &minimum, &maximum);
  }
  for (const char* name : kVectors) {
    int sets = 0;
    ZR6050EXT_GetNumberOfResultSet(name, &sets);
    for (int set = 0; set < sets; ++set) {
      int count = 0;
      ZR6050EXT_GetVectorMeasurement(name, values.data(), static_cast<int>(values.size()), &count, set);
    }
  }
  char text[256];
  ZR6050EXT_GetStringMeasurement("msg", text, sizeof text, 0);
}

// Every analysis the library has, on the capture it holds. Some analyses
// are refused by a virtual tester that cannot demodulate that standard yet:
// the refusal is part of the cycle, not a failure of the soak.
void AnalyseAll() {
  ZR6050EXT_Analyze80211ag(1, 1, 0, 0, 0);
  ReadResults();
  ZR6050EXT_Analyze80211b(0, 0, 0);
  ReadResults();
  ZR6050EXT_Analyze80211nSISO(1, 1, 0, 0, 0, 0);
  ZR6050EXT_Analyze80211nComposite(1, 1, 0, 0, 0, 0);
  ZR6050EXT_AnalyzeFFT(0.0, 0.0, 0);
  ReadResults();
  ZR6050EXT_AnalyzeMaskMeasurement(MASK_11AG, 0.99);
  ReadResults();
  ZR6050EXT_AnalyzePower();
  ReadResults();
  ZR6050EXT_AnalyzePowerLts();
  ZR6050EXT_AnalyzePowerRamp80211b();
  ZR6050EXT_AnalyzeBluetooth(1.0, 0);
  ZR6050EXT_AnalyzeSpectralMeasurement(ANALYSIS_SPECTRAL_11AG);
  ReadResults();
}

bool Cycle(zrapiHndl* hndl, long cycle) {
  if (!Must(ZR6050EXT_InitiateMultiCapture(4, 2412.0, 0.0, 150, 0, 4, 2, -25.0), "multi-packet capture")) return false;
  if (!Must(ZR6050EXT_FinishMultiCapture(), "multi-packet capture finish")) return false;
  AnalyseAll();

  if (!Must(ZR6050EXT_NewMultiAnalysisCapture(4, 2412.0, 0.0, 0, 2, -25.0), "multi-analysis table")) return false;
  const int entries[][3] = {{EVM, 100, 2}, {MASK_20M, 100, 1}, {POWER, 50, 2}, {POWER_LTS, 50, 1}, {SPECTRUM, 100, 1}};
  for (const auto& e : entries) ZR6050EXT_AddMultiAnalysisCapture(e[0], e[1], e[2]);
  if (!Must(ZR6050EXT_InitiateMultiAnalysisCapture(), "multi-analysis capture")) return false;
  if (!Must(ZR6050EXT_FinishMultiAnalysisCapture(), "multi-analysis finish")) return false;
  AnalyseAll();

  if (!Must(ZR6050EXT_NewMultiSegmentWaveform(), "new waveform")) return false;
  int index = 0;
  for (const char* file : {"soak_tone.mod", "soak_noise.mod", "soak_tone.mod"}) {
    if (!Must(ZR6050EXT_AddWaveform(file, &index), "add waveform")) return false;
  }
  if (!Must(ZR6050EXT_FinalizeMultiSegmentWaveform(), "waveform finalize")) return false;

  if (!Must(ZR6050EXT_RxPer(0, 2412.0, -90.0, -70.0, 2.0, 100, 2, -10.0, 0.0), "PER sweep")) return false;
  double levels[16], maxUs[16], minUs[16], per[16];
  int levelCount = 0;
  if (!Must(ZR6050EXT_GetRxPerResults(levels, maxUs, minUs, per, 16, &levelCount), "PER results")) return false;

  // Multi-packet capture again, so that packet 1 of a plain capture is saved.
  if (!Must(ZR6050EXT_InitiateMultiCapture(4, 2412.0, 0.0, 150, 0, 2, 2, -25.0), "capture to save")) return false;
  if (!Must(ZR6050EXT_FinishMultiCapture(), "capture to save, finish")) return false;
  if (!Must(ZR6050EXT_SaveCapture("soak_cap", 1), "capture save")) return false;
  if (hndl->LoadSignalFile("soak_cap_1.sig") != 0) {
    std::fprintf(stderr, "soak: reload of the saved capture failed in cycle %ld: %s\n", cycle, hndl->errorText);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: zr6050_soak [--cycles N] [--report-every N] [--rss-limit-kib N]\n");
    return 2;
  }
  ZREMU_Reset();
  ZREMU_DutTransmitter dut;
  ZREMU_DutDefaults(&dut);
  dut.addNoise = 1;
  dut.snrDb = 35.0;
  if (ZREMU_DutSetTransmitter(&dut) != 0) return 2;
  const ZREMU_BurstShape tone{ZREMU_BURST_TONE, -10.0, 1e6, 800, 16000, 800, 1};
  const ZREMU_BurstShape noise{ZREMU_BURST_NOISE, -20.0, 0.0, 800, 8000, 800, 2};
  if (ZREMU_WriteBurstFile("soak_tone.mod", &tone) != 0 || ZREMU_WriteBurstFile("soak_noise.mod", &noise) != 0) {
    std::fprintf(stderr, "soak: cannot write the burst files in the current folder\n");
    return 2;
  }
  zrapiHndl* hndl = ZREMU_CreateHandle();
  if (!Must(ZR6050EXT_Init(hndl), "init") || !Must(MSWF_Init(hndl), "generator init")) return 2;

  std::printf("%8s %12s %14s %12s %12s %12s\n", "cycles", "RSS KiB", "ms per cycle", "journal", "heap KiB",
              "in use KiB");
  std::uint64_t firstRss = 0;
  std::uint64_t lastRss = 0;
  auto since = std::chrono::steady_clock::now();
  for (long cycle = 1; cycle <= options.cycles; ++cycle) {
    if (!Cycle(hndl, cycle)) return 2;
    if (cycle % options.reportEvery == 0 || cycle == options.cycles) {
      const auto now = std::chrono::steady_clock::now();
      const long done = cycle % options.reportEvery == 0 ? options.reportEvery : cycle % options.reportEvery;
      const double msPerCycle = std::chrono::duration<double, std::milli>(now - since).count() / static_cast<double>(done);
      since = now;
      lastRss = ResidentBytes();
      if (firstRss == 0) firstRss = lastRss;
      const HeapFigures heap = CurrentHeap();
      std::printf("%8ld %12llu %14.2f %12d", cycle, static_cast<unsigned long long>(lastRss / 1024), msPerCycle,
                  ZREMU_JournalSize());
      if (heap.known) {
        std::printf(" %12llu %12llu", static_cast<unsigned long long>(heap.heapBytes / 1024),
                    static_cast<unsigned long long>(heap.inUseBytes / 1024));
      }
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  ZR6050EXT_Terminate();
  ZREMU_DestroyHandle(hndl);
  const long long growthKib = (static_cast<long long>(lastRss) - static_cast<long long>(firstRss)) / 1024;
  std::printf("RSS growth since the first report: %lld KiB (limit %ld KiB): %s\n", growthKib, options.rssLimitKib,
              growthKib <= options.rssLimitKib ? "PASS" : "FAIL");
  return growthKib <= options.rssLimitKib ? 0 : 1;
}
