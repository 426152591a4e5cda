// Multi-packet capture exports: a train of packets in one sequence capture,
// plain or HT40 (the centre capture plus two side-band captures joined by
// the instrument API into one three-band record).
#include <array>
#include <utility>

#include "store/measurement_store.h"
#include "capture/capture_setup.h"
#include "frame/call_frame.h"
#include "capture/capture_state.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

constexpr int kHt40CaptureType = 1;

void RaiseHandleText(int rc, const zrapiHndl& hndl) { RaiseText(OffsetCode(rc, kInstrumentCodeOffset), hndl.errorText); }

// Moves the handle's capture record (just collected) into a slot: its
// sample arrays change owner instead of being copied (a band of the largest
// HT40 capture is some 160 MB), and the next capture records afresh.
void KeepRecord(const zrapiHndl& hndl, zrapiCapture& slot) {
  if (hndl.capturedData == nullptr) Raise(9, "Error: data is null\n");
  zrapiCapture& record = *hndl.capturedData;
  slot.ReleaseSamples();
  slot.realSamples = std::exchange(record.realSamples, nullptr);
  slot.imagSamples = std::exchange(record.imagSamples, nullptr);
  slot.numSamples = std::exchange(record.numSamples, 0);
  slot.sampleRate = record.sampleRate;
  slot.freqSide1Hz = record.freqSide1Hz;
  slot.freqCenterHz = record.freqCenterHz;
  slot.freqSide2Hz = record.freqSide2Hz;
  slot.SetCaptureType(record.GetCaptureType());
}

void FinishHt40Capture() {
  CaptureState& state = CaptureContext();
  state.ht40Pending = false;
  const CaptureArguments centre = state.ht40Capture;
  zrapiHndl& hndl = BoundHandle();

  // Slot 0 first side band, 1 centre, 2 second side band.
  std::array<zrapiCapture, 3> slots;
  Propagate(FinishSequenceCapture());
  double sideBandHz[2] = {0.0, 0.0};
  const double centreHz = centre.freqMHz * 1e6;
  if (int rc = HT40GetSideBandFrequency(&hndl, centreHz, &sideBandHz[0], &sideBandHz[1])) {
    RaiseHandleText(rc, hndl);
  }
  const double triggerLevel = SideBandTriggerLevel(hndl, centre.captureCount, centre.triggerLevel);
  KeepRecord(hndl, slots[1]);
  for (int side = 0; side < 2; ++side) {
    CaptureArguments band = centre;
    band.freqMHz = sideBandHz[side] / 1e6;
    band.triggerLevel = triggerLevel;
    Propagate(SetUpCapture(band));
    Propagate(FinishSequenceCapture());
    KeepRecord(hndl, slots[side == 0 ? 0 : 2]);
  }
  if (int rc = HT40ConcatenateData(&hndl, &slots[0], &slots[1], &slots[2], centre.captureCount,
                                   sideBandHz[0], centreHz, sideBandHz[1])) {
    // Counting packets in a record that does not hold the joined bands would
    // report a capture that is not there.
    RaiseHandleText(rc, hndl);
  }
  g_captureCnt = centre.captureCount;
}

int InitiateMultiCapture(const CaptureArguments& arguments, int captureType) {
  return RunExport([&] {
    RequireInitialised();
    CaptureState& state = CaptureContext();
    state.ht40Pending = false;
    g_captureCnt = 0;
    // Whatever sequence was armed before is replaced on the tester.
    ++state.plainArmings;
    ClearMeasurementStores(0);
    state.multiCaptureDataRate = arguments.dataRate;
    Propagate(SetUpCapture(arguments));
    if (captureType == kHt40CaptureType) {
      state.ht40Capture = arguments;
      state.ht40Pending = true;
    } else {
      g_captureCnt = arguments.captureCount;
    }
  });
}

}  // namespace
}  // namespace zr6050ext

using zr6050ext::CaptureArguments;

extern "C" ZR6050EXT_API int ZR6050EXT_InitiateMultiCaptureWType(int dataRate, double freqMHz,
                                                                 double rmsPowerLevel,
                                                                 int captureTime, int skipPktCnt,
                                                                 int captureCount, int rfPort,
                                                                 double triggerLevel,
                                                                 int captureType) {
  const CaptureArguments arguments{dataRate,   freqMHz,      rmsPowerLevel, captureTime,
                                   skipPktCnt, captureCount, rfPort,        triggerLevel};
  return zr6050ext::InitiateMultiCapture(arguments, captureType);
}

extern "C" ZR6050EXT_API int ZR6050EXT_InitiateMultiCapture(int dataRate, double freqMHz,
                                                            double rmsPowerLevel, int captureTime,
                                                            int skipPktCnt, int captureCount,
                                                            int rfPort, double triggerLevel) {
  return zr6050ext::InitiateMultiCapture({dataRate, freqMHz, rmsPowerLevel, captureTime, skipPktCnt,
                                          captureCount, rfPort, triggerLevel},
                                         0);
}

extern "C" ZR6050EXT_API int ZR6050EXT_InitiateMultiCaptureHT40(int dataRate, double freqMHz,
                                                                double rmsPowerLevel,
                                                                int captureTime, int skipPktCnt,
                                                                int captureCount, int rfPort,
                                                                double triggerLevel) {
  return zr6050ext::InitiateMultiCapture({dataRate, freqMHz, rmsPowerLevel, captureTime, skipPktCnt,
                                          captureCount, rfPort, triggerLevel},
                                         1);
}

extern "C" ZR6050EXT_API int ZR6050EXT_FinishMultiCapture(void) {
  return zr6050ext::RunExport([] {
    zr6050ext::RequireInitialised();
    if (zr6050ext::CaptureContext().ht40Pending) {
      zr6050ext::FinishHt40Capture();
    } else {
      zr6050ext::Propagate(zr6050ext::FinishSequenceCapture());
    }
  });
}
