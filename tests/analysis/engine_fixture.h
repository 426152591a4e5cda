// Fixture of the analysis engine tests: the library started on a virtual
// tester, with helpers that lay down a capture record as the engine finds it
// after a multi-packet or a multi-analysis capture, and that script the
// instrument's result objects.
#ifndef ZR_TESTS_ANALYSIS_ENGINE_FIXTURE_H
#define ZR_TESTS_ANALYSIS_ENGINE_FIXTURE_H

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "control/zremu_control.h"
#include "control/zremu_script.h"
#include "multianalysis/multi_analysis_run.h"
#include "store_contents.h"
#include "support/capture_fixture.h"
#include "zr6050ext/zr6050ext.h"

class EngineFixture : public CaptureFixture {
 public:
  // A record of `samples` samples whose sample n is value(n) (real part; the
  // imaginary part is 0) left by a multi-packet capture of `packets` packets
  // at data-rate index dataRate: the capture is initiated for real (which
  // empties the store), then its record is laid down instead of collected.
  void PlainRecord(int packets, int samples, int dataRate = 4,
                   const std::function<double(int)>& value = [](int) { return 0.1; }) {
    ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(dataRate, 2412.0, 0.0, 100, 0, packets, 2, -25.0), 0)
        << ZR6050EXT_GetLastErr();
    hndl->capturedData = MakeRecord(samples, value, hndl->capturedData);
  }

  // The run a collected multi-analysis capture leaves: the table, `packets`
  // packets of the longest entry, offsets every (longest time + 3) x 80
  // samples, and a record holding them. `adjust` may change the run before
  // it is installed (side bands, offsets of another run).
  void MultiAnalysisRecord(std::vector<zr6050ext::MultiAnalysisEntry> table, int dataRate = 4,
                           const std::function<double(int)>& value = [](int) { return 0.1; },
                           const std::function<void(zr6050ext::CollectedMultiAnalysisRun&)>& adjust = {}) {
    zr6050ext::CollectedMultiAnalysisRun run;
    int packets = 0;
    int longestUs = 0;
    for (const auto& entry : table) {
      packets = std::max(packets, entry.captureCount);
      longestUs = std::max(longestUs, entry.captureTime + 3);
    }
    run.table = std::move(table);
    run.signal.dataRate = dataRate;
    run.signal.freqMHz = 5190.0;
    run.packetCount = packets;
    for (int i = 0; i < packets; ++i) run.packetOffsets.push_back(i * longestUs * 80);
    if (adjust) adjust(run);
    zr6050ext::AdoptCollectedRun(std::move(run));
    hndl->capturedData = MakeRecord(packets * longestUs * 80, value, hndl->capturedData);
    g_captureCnt = 0;
  }

  static zrapiCapture* MakeRecord(int samples, const std::function<double(int)>& value,
                                  zrapiCapture* previous) {
    delete previous;
    auto* record = new zrapiCapture();
    std::vector<double> re(static_cast<std::size_t>(samples)), im(re.size(), 0.0);
    for (int n = 0; n < samples; ++n) re[static_cast<std::size_t>(n)] = value(n);
    record->AssignSamples(re.data(), im.data(), samples);
    record->freqCenterHz = 2412e6;
    return record;
  }

  // Queues `count` copies of a result made by make(i) (i = packet).
  template <class Make>
  static void ScriptResults(int count, Make&& make) {
    for (int i = 0; i < count; ++i) ZREMU_ScriptResult(make(i));
  }

  static zrapiResultPower* PowerResult(double averageDbm) {
    auto* r = new zrapiResultPower();
    r->valid = 1;
    r->P_av_all_dBm.AssignScalar(averageDbm);
    return r;
  }
};

#endif
