// The multi-analysis table: the signal of a multi-analysis measurement and
// one entry per kind of analysis, each with its packet capture time and the
// packets it needs.
#include "store/measurement_store.h"
#include "capture/capture_setup.h"
#include "frame/call_frame.h"
#include "multianalysis/multi_analysis_state.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

// Capture memory of the tester in µs: 2^25 samples at 80 samples per µs.
constexpr int kCaptureMemoryUs = (1 << 25) / kSamplesPerUs;

// Some analyses cannot work on some signals; refused when the entry is added.
void CheckTypeAgainstDataRate(int analysisType, int dataRate) {
  // Rates are checked by family. An 11b (DSSS/CCK) rate refuses spectrum and power LTS. OFDM
  // 11a/g, 11n and Bluetooth rates refuse power ramp. Every refusal raises code 12.
  const RateFamily family = FamilyOfRate(dataRate);
  if (analysisType == SPECTRUM && family == RateFamily::kDsssCck) {
    Raise(12, "Error: Spectrum analysis is not allowed for 11B signal (no spectral flatness checking)\n");
  }
  if (analysisType == POWER_RAMP) {
    if (family == RateFamily::kOfdm11ag) Raise(12, "Error: Power ramp analysis is not allowed for OFDM signal\n");
    if (family == RateFamily::kOfdm11n) Raise(12, "Error: Power ramp analysis is not allowed for 11N signal\n");
    if (IsBluetoothFamily(family)) Raise(12, "Error: Power ramp analysis is not allowed for Bluetooth signal\n");
  }
  if (analysisType == POWER_LTS) {
    if (family == RateFamily::kDsssCck) Raise(12, "Error: Power LTS analysis is not allowed for 11B signal\n");
    if (IsBluetoothFamily(family)) Raise(12, "Error: Power LTS analysis is not allowed for Bluetooth signal\n");
  }
}

void NewTable(const MultiAnalysisSettings& settings) {
  RequireInitialised();
  ClearMeasurementStores(0);
  MultiAnalysisState& state = MultiAnalysisContext();
  // A zero captureCount and an empty armedLengthsUs mark that no run is collected and no sequence
  // is armed.
  state.captureCount = 0;
  state.armedLengthsUs.clear();
  state.table.clear();
  // A rate outside the peak-to-average table has no reference level; the
  // table stays empty so nothing runs on the settings of an earlier signal.
  RequireSkipCount(settings.skipPktCnt);
  RequireValidDataRate(settings.dataRate);
  RequireCaptureSettings(settings.freqMHz, settings.rmsPowerLevel, settings.triggerLevel);
  // The settings are stored only after all three checks pass. AddEntry reads dataRate from here,
  // so new entries are checked against this signal.
  state.settings = settings;

  zrapiHndl& hndl = BoundHandle();
  hndl.receiverSettings.captureSetupFlag = 1;
  // The reference level is the RMS power raised by the rate's peak-to-average ratio. For example,
  // 10 dBm with a 9 dB ratio gives 19 dB.
  hndl.receiverSettings.vsa[0].rfAmplDb = settings.rmsPowerLevel + PeakToAverageDb(settings.dataRate);
  // The value is converted from MHz to Hz, and the receiver and generator are tuned to the same
  // frequency.
  hndl.receiverSettings.rfFreqHz = settings.freqMHz * 1e6;
  hndl.generatorSettings.rfFreqHz = settings.freqMHz * 1e6;
  ArrangePorts(hndl, settings.rfPort);
}

void AddEntry(const MultiAnalysisEntry& added) {
  MultiAnalysisState& state = MultiAnalysisContext();
  // The time must lie in 1..kMaxCaptureTimeUs µs and the count in 1..kMaxPacketCount. Both checks
  // raise code 12 before the table is looked at.
  if (added.captureTime <= 0 || added.captureTime > kMaxCaptureTimeUs) {
    Raise(12,
          "Error: the capture time specified is %d (us). It should be within '0 < capture time < "
          "%d' us\n",
          added.captureTime, kCaptureTimeLimitInMessage);
  }
  if (added.captureCount < 1 || added.captureCount > kMaxPacketCount) {
    Raise(12,
          "Error: the packet capture count specified is '%d'. It should be weithin '0 < capture "
          "count < 256'\n",
          added.captureCount);
  }
  CheckTypeAgainstDataRate(added.analysisType, state.settings.dataRate);
  // tableUs sums (time + margin) x count over the existing entries: the capture memory they
  // already claim.
  int tableUs = 0;
  for (const auto& entry : state.table) {
    // A repeated type raises code 12 even when its time or count differ, so the table holds at
    // most one entry per analysis type.
    if (entry.analysisType == added.analysisType) {
      Raise(12, "Error: This analysis type has been specified already.\n");
    }
    tableUs += (entry.captureTime + kCaptureMarginUs) * entry.captureCount;
  }
  // For example, 500 µs with a margin of M µs and 4 packets claims (500 + M) x 4 µs.
  const int addedUs = (added.captureTime + kCaptureMarginUs) * added.captureCount;
  // One entry alone is limited by kMaxTotalCaptureUs, and the whole table by the tester's memory.
  // Both limits raise code 20.
  if (addedUs > kMaxTotalCaptureUs) {
    Raise(20,
          "Error: The total capture time (%d us) for this added entry exceeds Matlab memory capture "
          "time limitation (%d us). \n",
          addedUs, kMaxTotalCaptureUs);
  }
  // With 80 samples per µs, kCaptureMemoryUs is 33554432 / 80 = 419430 µs after integer division.
  if (tableUs + addedUs > kCaptureMemoryUs) {
    Raise(20, "Error: This entry to be added will exceed the capture time limitation (%d). \n",
          kCaptureMemoryUs);
  }
  // The entry is appended only after every check passes, so a refused entry leaves the table
  // unchanged. Global packet indices run through the entries in this order.
  state.table.push_back(added);
}

}  // namespace
}  // namespace zr6050ext

// RunExport runs the body and returns its error code, which is nonzero when anything inside
// raised.
extern "C" ZR6050EXT_API int ZR6050EXT_NewMultiAnalysisCapture(int dataRate, double freqMHz,
                                                               double rmsPowerLevel,
                                                               int skipPktCnt, int rfPort,
                                                               double triggerLevel) {
  return zr6050ext::RunExport([&] {
    // The braces fill MultiAnalysisSettings in field order, so the arguments must stay in the
    // order dataRate, freqMHz, rmsPowerLevel, skipPktCnt, rfPort, triggerLevel.
    zr6050ext::NewTable(
        {dataRate, freqMHz, rmsPowerLevel, skipPktCnt, rfPort, triggerLevel});
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_AddMultiAnalysisCapture(int analysisType, int captureTime,
                                                               int captureCount) {
  // The braces fill the entry in field order: analysisType, captureTime, captureCount.
  return zr6050ext::RunExport(
      [&] { zr6050ext::AddEntry({analysisType, captureTime, captureCount}); });
}
