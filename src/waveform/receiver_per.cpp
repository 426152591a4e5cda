// Receiver packet-error-rate sweep: ZR6050EXT_RxPer, ZR6050EXT_GetRxPerResults
// and ZR6050EXT_GetNumberOfPerPowerLevels.
//
// The tester's generator sends a segment of the loaded multi-segment waveform
// at each power level from the start to the stop level; the extension API
// counts the DUT's acknowledgements. Per level the library files the level,
// the PER in percent and the shortest and longest ACK response time.
#include "waveform/receiver_per.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ZRapiExt.h"
#include "store/follow_up_names.h"
#include "store/measurement_retrieval.h"
#include "store/measurement_store.h"
#include "waveform/single_segment_playback.h"
#include "frame/call_frame.h"
#include "frame/lifecycle.h"
#include "spectrum/required_pointers.h"
#include "waveform/waveform_list.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

// The extension API reports at most this many power levels per sweep.
constexpr int kMaxPerLevels = 256;


// Both bounds are inclusive; a NaN level fails both comparisons, so it is rejected here.
bool WithinLevelRange(double levelDbm) { return levelDbm >= -95.0 && levelDbm <= 0.0; }

}  // namespace

// A step of 0 sweeps the start level only. More than the extension API can
// report is never needed, so the count stops there.
int RxPerResultCapacity(double startDbm, double stopDbm, double stepDb) {
  // Worked count: from -10 to -60 dBm in steps of 5, |50 / 5| gives 10 whole steps, plus 2 makes
  // 12; a step of 0.125 over 50 dB gives 402, cut to 256. A negative step counts like a positive
  // one.
  if (stepDb == 0.0) return 2;
  const double levels = std::trunc(std::fabs((startDbm - stopDbm) / stepDb)) + 2.0;
  return static_cast<int>(std::min(levels, static_cast<double>(kMaxPerLevels)));
}

void ReadRxPerResults(double* levelDbm, double* ackRespMaxUs, double* ackRespMinUs, double* perPercent,
                      int bufferSize, int* count) {
  // Each array is sized to the 256 levels the API can report, independent of bufferSize; measured
  // starts at that size.
  std::vector<ZREXT_PerLevelRecord> records(kMaxPerLevels);
  std::vector<int> sent(kMaxPerLevels);
  std::vector<int> acked(kMaxPerLevels);
  std::vector<double> maxUs(kMaxPerLevels);
  std::vector<double> minUs(kMaxPerLevels);
  std::vector<double> per(kMaxPerLevels);
  int measured = kMaxPerLevels;
  if (int rc = ZREXT_MpsGetRxPerResults_PB(0, records.data(), sent.data(), acked.data(), maxUs.data(),
                                           minUs.data(), per.data(), &measured)) {
    RaiseText(OffsetCode(rc, kExtensionCodeOffset), "");
  }
  *count = measured;
  // count received the measured number as reported, even when it exceeds bufferSize, while only
  // the clamped number of levels is copied; a bufferSize of 0 or less copies nothing.
  const int written = std::clamp(std::min(bufferSize, measured), 0, kMaxPerLevels);
  for (int i = 0; i < written; ++i) {
    levelDbm[i] = records[static_cast<std::size_t>(i)].levelDbm;
    ackRespMaxUs[i] = maxUs[static_cast<std::size_t>(i)];
    ackRespMinUs[i] = minUs[static_cast<std::size_t>(i)];
    perPercent[i] = per[static_cast<std::size_t>(i)];
  }
}

void RunRxPerSweep(int waveformIndex, double freqMHz, double startDbm, double stopDbm, double stepDb,
                   int packetCount, int vsgPort, double vsaPowerLevel, double perSetting) {
  // Earlier results are removed before any check, so a sweep that raises leaves none of them
  // filed.
  for (const auto& result : follow_up::kPerResults) RemoveMeasurement(StoreMap::Real, result.name);
  RequireInitialised();
  if (!WithinLevelRange(startDbm)) Raise(12, "Error: powerLevelStartdBm should be within the range [0, -95]\n");
  if (!WithinLevelRange(stopDbm)) Raise(12, "Error: powerLevelStopdBm should be within the range [0, -95]\n");
  // The span limit is inclusive: exactly 50 dB passes.
  if (std::fabs(startDbm - stopDbm) > 50.0) {
    Raise(12,
          "Error: the difference between powerLevelStartdBm and powerLevelStopdBm needs to be within 50 dBm\n");
  }
  // The levels are already held to their range, which rejects NaN; these four values have no range
  // check.
  RequireFinite(stepDb, "stepdB");
  RequireFinite(freqMHz, "freqMHz");
  RequireFinite(vsaPowerLevel, "vsaPowerLevel");
  RequireFinite(perSetting, "perSetting");

  // Generator and analyser share the frequency. The analyser's amplitude is the waveform's
  // peak-to-average plus vsaPowerLevel, so 3.5 dB and -10 give -6.5; SetTxRx applies everything
  // before the sweep starts.
  zrapiHndl& hndl = *BoundHandlePointer();
  hndl.generatorSettings.rfFreqHz = freqMHz * 1000000.0;
  hndl.receiverSettings.rfFreqHz = freqMHz * 1000000.0;
  hndl.receiverSettings.captureSetupFlag = 1;
  double peakToAverageDb = 0.0;
  if (ListPeakToAverage(waveformIndex, &peakToAverageDb) != 0) RaiseListFailure();
  hndl.receiverSettings.vsa[0].rfAmplDb = peakToAverageDb + vsaPowerLevel;
  if (int rc = hndl.SetTxRx()) RaiseText(OffsetCode(rc, kInstrumentCodeOffset), hndl.errorText);

  const int port = vsgPort;
  // The sweep is a table of one step: each parameter goes in as a one-element array.
  if (int rc = ZREXT_MpsRxPer_PB(&waveformIndex, &startDbm, &stopDbm, &stepDb, &packetCount, &port, 1, perSetting,
                                 1, 0)) {
    Raise(OffsetCode(rc, kExtensionCodeOffset), "[ZRapiExt] Error: ZR6050EXT_RxPer() fails to do RX Per\nlastErr: %s\n", ZREXT_GetLastErr());
  }

  // Four arrays of the capacity receive level, longest and shortest ACK time and PER; at most
  // capacity levels are filed even if the API reports more.
  const int capacity = RxPerResultCapacity(startDbm, stopDbm, stepDb);
  std::vector<std::vector<double>> values(4, std::vector<double>(static_cast<std::size_t>(capacity)));
  int measured = 0;
  ReadRxPerResults(values[0].data(), values[1].data(), values[2].data(), values[3].data(), capacity, &measured);
  const int filed = std::clamp(measured, 0, capacity);
  // values[k] is filed under kPerResults[k], so the order level, longest ACK time, shortest ACK
  // time, PER must match that table's order.
  for (std::size_t k = 0; k < 4; ++k) {
    const zrapiMeasurement borrowed(values[k].data(), nullptr, filed);
    FileRealVector(follow_up::kPerResults[k].name, borrowed, false);
  }
}

}  // namespace zr6050ext

using namespace zr6050ext;

extern "C" ZR6050EXT_API int ZR6050EXT_RxPer(int waveformIndex, double freqMHz, double powerLevelStartdBm,
                                             double powerLevelStopdBm, double stepdB, int packetCount, int vsgPort,
                                             double vsaPowerLevel, double perSetting) {
  return RunExport([&] {
    RunRxPerSweep(waveformIndex, freqMHz, powerLevelStartdBm, powerLevelStopdBm, stepdB, packetCount, vsgPort,
                  vsaPowerLevel, perSetting);
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_GetRxPerResults(double* powerLeveldBm, double* ackRespMaxUs,
                                                       double* ackRespMinUs, double* perPercent, int bufferSize,
                                                       int* numberOfPowerLevels) {
  return RunExport([&] {
    // A null output raises code 12 naming the first null one, before the initialisation check.
    if (const char* missing = FirstNullName({{powerLeveldBm, "powerLeveldBm"},
                                             {ackRespMaxUs, "ackRespMaxUs"},
                                             {ackRespMinUs, "ackRespMinUs"},
                                             {perPercent, "perPercent"},
                                             {numberOfPowerLevels, "numberOfPowerLevels"}})) {
      Raise(12, "Error: %s is null\n", missing);
    }
    RequireInitialised();
    ReadRxPerResults(powerLeveldBm, ackRespMaxUs, ackRespMinUs, perPercent, bufferSize, numberOfPowerLevels);
  });
}

extern "C" ZR6050EXT_API int ZR6050EXT_GetNumberOfPerPowerLevels(const char* measurementName,
                                                                 int* numberOfPowerLevels) {
  // Reports the element count of the named measurement without querying the extension API.
  return RunExport([&] { WriteElementCount(measurementName, 0, numberOfPowerLevels); });
}
