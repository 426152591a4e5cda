/*
 * Validates multi-packet capture arguments, configures the bound handle, and drives the extension
 * API's sequence build, arming and finishing. It also keeps the capture-context flags that other
 * code reads about the capture record. SetUpCapture checks time, skip count, packet count, total
 * time, data rate and carrier settings before it touches the handle, so a refused argument changes
 * nothing on the tester. It then sets the ports and Tx/Rx, builds the sequence and arms it.
 * FinishSequenceCapture collects the armed sequence and marks the record as filled again.
 * Instrument and extension codes are raised offset by their own constants.
 */
#include "capture/capture_setup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ZRapiExt.h"
#include "frame/call_frame.h"
#include "capture/capture_state.h"
#include "frame/lifecycle.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

// Peak-to-average ratio by family: 802.11b (DSSS/CCK) has a nearly constant
// envelope, OFDM a high crest factor, Bluetooth GFSK a constant envelope and
// the enhanced-rate PSK a moderate one.
double FamilyPeakToAverageDb(RateFamily family) {
  // Basic-rate Bluetooth gets 0 dB. The enhanced rate and kNone share the fallback after the
  // switch.
  switch (family) {
    case RateFamily::kDsssCck:
      return 2.0;
    case RateFamily::kOfdm11ag:
    case RateFamily::kOfdm11n:
      return 10.0;
    case RateFamily::kBluetoothBasic:
      return 0.0;
    case RateFamily::kBluetoothEdr:
    case RateFamily::kNone:
      break;
  }
  // Example: rate 47 gives 3.0, and so does an invalid rate such as 60.
  return 3.0;
}

// The sequence build takes whole MHz; a value that does not fit an int
// cannot be a carrier of the tester.
constexpr double kMaxFrequencyMHz = 1.0e6;

}  // namespace

// The ranges are tested from low to high, so each test needs only its upper bound. Example: 12
// fails <= 11 and lands in kOfdm11n.
RateFamily FamilyOfRate(int dataRate) {
  if (dataRate < 0 || dataRate >= kDataRateCount) return RateFamily::kNone;
  if (dataRate <= 3) return RateFamily::kDsssCck;
  if (dataRate <= 11) return RateFamily::kOfdm11ag;
  if (dataRate <= 43) return RateFamily::kOfdm11n;
  if (dataRate <= 46) return RateFamily::kBluetoothBasic;
  return RateFamily::kBluetoothEdr;
}

bool IsOfdmFamily(RateFamily family) { return family == RateFamily::kOfdm11ag || family == RateFamily::kOfdm11n; }

bool IsBluetoothFamily(RateFamily family) {
  return family == RateFamily::kBluetoothBasic || family == RateFamily::kBluetoothEdr;
}

bool IsValidDataRate(int dataRate) { return FamilyOfRate(dataRate) != RateFamily::kNone; }

double PeakToAverageDb(int dataRate) { return FamilyPeakToAverageDb(FamilyOfRate(dataRate)); }

void RequireValidDataRate(int dataRate) {
  if (!IsValidDataRate(dataRate)) {
    Raise(12, "Error: the data rate specified is %d. It should be within '0 <= data rate <= %d'\n",
          dataRate, kDataRateCount - 1);
  }
}

zrapiHndl& BoundHandle() {
  zrapiHndl* hndl = BoundHandlePointer();
  if (hndl == nullptr) Raise(1, "Error: hndl is null pointer\n");
  return *hndl;
}

void ArrangePorts(zrapiHndl& hndl, int rfPort) {
  const bool analyserLeft = rfPort == 2;
  hndl.receiverSettings.vsa[0].port = analyserLeft ? 2 : 3;
  hndl.generatorSettings.vsg[0].port = analyserLeft ? 3 : 2;
}

void RequireCaptureSettings(double freqMHz, double rmsPowerLevel, double triggerLevel) {
  // The test is negated so that NaN, for which the comparison is false, is refused too.
  if (!(std::fabs(freqMHz) < kMaxFrequencyMHz)) {
    Raise(12, "Error: the frequency specified is %g (MHz). It is not a carrier frequency\n", freqMHz);
  }
  RequireFinite(rmsPowerLevel, "rmsPowerLevel");
  RequireFinite(triggerLevel, "triggerLevel");
}

void RequireSkipCount(int skipPktCnt) {
  // The unsigned cast turns a negative count into a large value, so one comparison refuses both
  // ends: -1 becomes UINT_MAX.
  if (static_cast<unsigned>(skipPktCnt) > static_cast<unsigned>(kMaxSkipCount)) {
    Raise(12,
          "Error: the skip packet count specified is '%d'. It should be within '0 < skip packet "
          "count < 256'\n",
          skipPktCnt);
  }
}

const char* ExtensionLastError() {
  const char* text = ZREXT_GetLastErr();
  return text != nullptr ? text : "";
}

int SetUpCapture(const CaptureArguments& a) {
  return RunExport([&] {
    // The check is against kMaxCaptureTimeUs (1020), while the message quotes
    // kCaptureTimeLimitInMessage as its exclusive bound.
    if (a.captureTime <= 0 || a.captureTime > kMaxCaptureTimeUs) {
      Raise(12,
            "Error: the capture time specified is %d (us). It should be within '0 < capture time "
            "< %d' us\n",
            a.captureTime, kCaptureTimeLimitInMessage);
    }
    RequireSkipCount(a.skipPktCnt);
    if (a.captureCount < 1 || a.captureCount > kMaxPacketCount) {
      Raise(12,
            "Error: the packet capture count specified is '%d'. It should be weithin '0 < capture "
            "count < 256'\n",
            a.captureCount);
    }
    // Example: 100 µs for 10 packets gives 103 * 10 = 1030 µs. At most 1023 * 255 is possible, so
    // the product fits an int.
    const int lengthUs = a.captureTime + kCaptureMarginUs;
    const int totalUs = lengthUs * a.captureCount;
    if (totalUs > kMaxTotalCaptureUs) {
      Raise(20,
            "Error: The total capture time (%d us) specified exceeds Matlab memory capture time "
            "limitation (%d us).\n",
            totalUs, kMaxTotalCaptureUs);
    }
    RequireValidDataRate(a.dataRate);
    RequireCaptureSettings(a.freqMHz, a.rmsPowerLevel, a.triggerLevel);
    // Example: an OFDM rate at -10 dBm rms gives a reference level of 0 dBm.
    const double refLevelDbm = PeakToAverageDb(a.dataRate) + a.rmsPowerLevel;

    zrapiHndl& hndl = BoundHandle();
    hndl.receiverSettings.captureSetupFlag = 1;
    ArrangePorts(hndl, a.rfPort);
    // A refusal is raised with the instrument offset and the handle's error text.
    if (int rc = hndl.SetTxRx()) {
      Raise(OffsetCode(rc, kInstrumentCodeOffset),
            "Error: ZR6050EXT_InitiateMultiCapture() fails in setting up Tx and RX\nlastErr: %s\n",
            hndl.errorText);
    }
    const int stepMode = 3;
    const int freqMHz = static_cast<int>(a.freqMHz);  // toward zero: 2412.9 is 2412
    // The extension takes these values by address, which is why the reference level, length and
    // step mode are held in named locals.
    if (int rc = ZREXT_MpsTxSequenceBuild(&refLevelDbm, &lengthUs, &stepMode, &a.skipPktCnt,
                                          &a.captureCount, 1, a.rfPort, a.triggerLevel, freqMHz)) {
      Raise(OffsetCode(rc, kExtensionCodeOffset), "Error: ZR6050EXT_InitiateMultiCapture() fails in sequence build\n");
    }
    // Arming runs only after a successful build. Its failure carries the extension's last error
    // text, which ExtensionLastError keeps non-null for the format.
    if (int rc = ZREXT_MpsInitiateCapture()) {
      Raise(OffsetCode(rc, kExtensionCodeOffset),
            "[ZRapiExt] Error: ZR6050EXT_InitiateMultiCapture() fails in intialing the "
            "capture\nlastErr: %s\n",
            ExtensionLastError());
    }
  });
}

double SideBandTriggerLevel(zrapiHndl& hndl, int packets, double callerLevel) {
  if (hndl.receiverSettings.triggerType == 1) return callerLevel;
  // One level per packet, filled by the instrument.
  std::vector<double> levels(static_cast<std::size_t>(packets), 0.0);
  if (int rc = HT40GetSideBandTriggerLevel(&hndl, hndl.capturedData, packets, levels.data(),
                                           packets)) {
    RaiseText(OffsetCode(rc, kInstrumentCodeOffset), hndl.errorText);
  }
  // With zero packets the loop does not run, and this start value is what gets returned with
  // rfAmplDb added.
  double lowest = 99999.99;
  for (double level : levels) lowest = std::min(lowest, level);
  // Example: proposed levels -20 and -18 with rfAmplDb 5 give -20 + 5 = -15.
  return lowest + hndl.receiverSettings.vsa[0].rfAmplDb;
}

int FinishSequenceCapture() {
  return RunExport([] {
    if (int rc = ZREXT_MpsFinishCapture()) {
      Raise(OffsetCode(rc, kExtensionCodeOffset), "Error: ZR6050EXT_VsaMultiCapture() fails in finishing the capture\n");
    }
    // Reached only when the finish succeeded, so a failed collection leaves the record marked as
    // replaced if it was.
    NoteCaptureRecordFilled();
  });
}

int CaptureDataRate() { return CaptureContext().multiCaptureDataRate; }

bool Ht40CapturePending() { return CaptureContext().ht40Pending; }

void GiveUpPendingHt40Capture() { CaptureContext().ht40Pending = false; }

int PlainCaptureArmings() { return CaptureContext().plainArmings; }

void NoteCaptureRecordFilled() { CaptureContext().recordReplaced = false; }

void NoteCaptureRecordReplaced() { CaptureContext().recordReplaced = true; }

void RequireCaptureRecord() {
  if (CaptureContext().recordReplaced) {
    Raise(9, "Error: Invalid data capture. A waveform load replaced the capture record; capture again\n");
  }
}

}  // namespace zr6050ext
