// RMS power over the long training symbols of an OFDM preamble (802.11a/g
// and 802.11n), measured in a window at a fixed position from the start of a
// packet's capture.
#ifndef ZR6050EXT_SPECTRUM_POWER_LTS_H
#define ZR6050EXT_SPECTRUM_POWER_LTS_H

#include <optional>

class zrapiCapture;

namespace zr6050ext {

// Sample indices at 80 samples per microsecond: start inclusive, end
// exclusive.
struct LtsWindow {
  int start;
  int end;
};

inline constexpr int kLtsSamplesPerUs = 80;
// Shortest capture that holds the first window, in whole microseconds.
inline constexpr int kLtsMinCaptureUs = 15;
// 11.8 us: the window starts here in both cases.
inline constexpr int kLtsWindowStart = 944;
// 15.0 us: end of the short window (256 samples).
inline constexpr int kLtsShortWindowEnd = 1200;
// 18.2 us: end of the long window (512 samples), for captures reaching it.
inline constexpr int kLtsLongWindowEnd = 1456;
inline constexpr double kLtsLongWindowEndUs = 18.2;

// The window for a capture of numSamples, or nothing when the capture is
// shorter than 15 us.
std::optional<LtsWindow> LtsWindowFor(int numSamples);

// 10*log10 of the mean of I^2 + Q^2 over the window, dBm; a null imag is a
// real-only signal (Q = 0). A window of all-zero samples gives minus
// infinity.
double LtsPowerDbm(const double* real, const double* imag, LtsWindow window);

// Measures one packet's capture and files POWER_LTS_RMS_DBM as one more
// result set. Raises 1 for a null capture, 9 for a capture too short or
// without samples; files nothing then.
void AnalyzePowerLts(const zrapiCapture* data);

}  // namespace zr6050ext

#endif
