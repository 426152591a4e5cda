// The 802.11b power-on and power-off ramps (16.3.7.7): the transmit power
// shall rise from 10 % to 90 % of its mean within 2 µs at a burst's start
// and fall from 90 % to 10 % within 2 µs at its end. Measured on the power
// averaged over a short moving window (zrapiAnalysisPowerRamp's
// smoothingSec), relative to the burst's mean power away from its edges.
#ifndef ZREMU_WLAN_DSSS_POWER_RAMP_H
#define ZREMU_WLAN_DSSS_POWER_RAMP_H

#include <complex>
#include <span>
#include <vector>

namespace emu::wlan::dsss {

inline constexpr double kRampLimitSec = 2e-6;  // 16.3.7.7

struct RampTrace {
  std::vector<double> timeSec;  // seconds from the capture's first sample
  std::vector<double> averageMw;
  std::vector<double> peakMw;
  std::vector<double> maskX, maskY;  // limit lines (seconds, mW)
  double crossing10Sec = 0.0;        // where the edge passes 10 % of the mean, seconds
  double crossing90Sec = 0.0;        // and 90 %
  double durationSec = 0.0;          // 10 %-90 % (on) or 90 %-10 % (off) time
};

struct PowerRamp {
  double meanMw = 0.0;  // the burst's mean power, its first and last 2 µs left out
  RampTrace on, off;
};

// Throws dsp::AnalysisFailure (code 40) for a capture without a burst, or
// one whose burst starts or ends outside the capture.
PowerRamp MeasurePowerRamp(std::span<const std::complex<double>> capture, double sampleRate, double smoothingSec);

}  // namespace emu::wlan::dsss

#endif
