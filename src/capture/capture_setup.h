// The capture set-up shared by the plain, HT40 and multi-analysis captures:
// it validates the capture arguments, applies the analyser and generator
// settings, builds a one-step sequence in the extension API and arms it.
#ifndef ZR6050EXT_CAPTURE_CAPTURE_SETUP_H
#define ZR6050EXT_CAPTURE_CAPTURE_SETUP_H

class zrapiHndl;

namespace zr6050ext {

// The eight arguments that describe one multi-packet capture. Times in µs
// (the tester captures captureTime + 3 µs per packet), levels in dBm,
// triggerLevel in dB relative to the analyser's reference level.
struct CaptureArguments {
  int dataRate = 0;  // data-rate index 0..52, selects the peak-to-average row
  double freqMHz = 0.0;
  double rmsPowerLevel = 0.0;
  int captureTime = 0;
  int skipPktCnt = 0;
  int captureCount = 0;
  int rfPort = 0;
  double triggerLevel = 0.0;
};

inline constexpr int kDataRateCount = 53;
// Longest packet capture time in µs: the capture length (time + 3 µs) of one
// packet may not exceed 1023 µs.
inline constexpr int kMaxCaptureTimeUs = 1020;
inline constexpr int kCaptureTimeLimitInMessage = 1021;
inline constexpr int kMaxPacketCount = 255;
inline constexpr int kMaxSkipCount = 255;
// Longest total of one capture step, µs (121 packets of 1023 µs).
inline constexpr int kMaxTotalCaptureUs = 123783;
// Samples per µs of capture time.
inline constexpr int kSamplesPerUs = 80;
// The tester captures every packet this many µs longer than asked.
inline constexpr int kCaptureMarginUs = 3;
// Samples the tester drops at the end of every packet it records: packets lie
// back to back in the record, each this much shorter than its nominal length.
inline constexpr int kDroppedSamplesPerPacket = 2;

// The signal families of the data-rate index (0..52).
enum class RateFamily {
  kNone,            // outside 0..52
  kDsssCck,         // 0..3: 802.11b, 1 to 11 Mbit/s
  kOfdm11ag,        // 4..11: 802.11a/g, 6 to 54 Mbit/s
  kOfdm11n,         // 12..43: 802.11n MCS 0..31
  kBluetoothBasic,  // 44..46: Bluetooth basic rate (GFSK)
  kBluetoothEdr     // 47..52: Bluetooth enhanced data rate (PSK)
};
RateFamily FamilyOfRate(int dataRate);
bool IsOfdmFamily(RateFamily family);
bool IsBluetoothFamily(RateFamily family);

bool IsValidDataRate(int dataRate);
// Ratio of a packet's peak to its rms power, dB, for a data-rate index
// 0..52: the analyser's reference level is the rms level plus this ratio.
double PeakToAverageDb(int dataRate);
// Refuses (code 12) an index outside the peak-to-average table.
void RequireValidDataRate(int dataRate);
// Refuses (code 12) a frequency that cannot be a carrier, then a level that
// is not a finite number: what a capture's or a multi-analysis table's
// settings must pass before they reach the tester.
void RequireCaptureSettings(double freqMHz, double rmsPowerLevel, double triggerLevel);
// Refuses (code 12) a skip count outside 0..255, what a sequence step can skip.
void RequireSkipCount(int skipPktCnt);

// The handle bound by ZR6050EXT_Init.
zrapiHndl& BoundHandle();

// Puts the analyser on port 2 when rfPort is 2, else on port 3; the
// generator always on the other one.
void ArrangePorts(zrapiHndl& hndl, int rfPort);

// The extension API's last error text, never null.
const char* ExtensionLastError();

// Validates and arms one capture (clears the error state first). Returns 0 or
// the code of the first failure, whose message is in the context.
int SetUpCapture(const CaptureArguments& arguments);
// Collects an armed sequence into the handle's capture record (clears the
// error state first). Returns 0 or the code with its message.
int FinishSequenceCapture();

// The handle's capture record holds the last capture until something else is
// loaded into the same handle: the waveform generator loads its files there.
// From that load until a capture fills the record again, cutting packets out
// of it would pass the waveform off as the capture that g_captureCnt and the
// multi-analysis table describe.
void NoteCaptureRecordFilled();
void NoteCaptureRecordReplaced();
// Refuses (code 9) a record that a waveform load replaced.
void RequireCaptureRecord();

// Data-rate index of the last plain or HT40 capture initiated, also of one
// that was then refused (0 before the first): the rate of the packets that
// g_captureCnt counts.
int CaptureDataRate();
// True while an HT40 capture is armed and waits for ZR6050EXT_FinishMultiCapture
// to take its two side bands.
bool Ht40CapturePending();
// Another sequence armed on the tester replaces the HT40 capture armed
// before: its Finish then takes the plain path.
void GiveUpPendingHt40Capture();
// Plain and HT40 captures initiated since the library was loaded: a
// multi-analysis run notes the count when it arms its sequence and knows,
// when it is collected, whether a plain capture has replaced it since.
int PlainCaptureArmings();

// Trigger level of the side-band captures of an HT40 measurement: the
// caller's level with a free-run trigger, else the lowest level the
// instrument proposes for the `packets` packets of the centre capture now in
// the handle, brought to the reference level. A refusal of the instrument
// fails with its code plus 1000 and its text.
double SideBandTriggerLevel(zrapiHndl& hndl, int packets, double callerLevel);

}  // namespace zr6050ext

#endif
