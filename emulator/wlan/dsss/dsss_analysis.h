// The 802.11b DSSS/CCK analyser: one packet of a capture through every
// receiver stage (front end, acquisition, chip timing and clock, carrier
// offset, decisions, descrambling, header and PSDU) to the modulation
// accuracy and power figures of the packet.
#ifndef ZREMU_WLAN_DSSS_DSSS_ANALYSIS_H
#define ZREMU_WLAN_DSSS_DSSS_ANALYSIS_H

#include <array>
#include <complex>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "wlan/dsss/dsss_plcp.h"

namespace emu::wlan::dsss {

using Complex = std::complex<double>;

// The settings of zrapiAnalysis11b as plain values (see link/zrapi.h).
struct RxSettings {
  int equalizerTaps = 1;    // 1 off, 5, 7 or 9
  int dcRemoval = 1;        // 0 keep, 1 remove
  int referenceFilter = 1;  // 1 rectangular chip, 2 Gaussian, 3 transmit (raised-cosine) filter
  int evmMethod = 2;        // 1 peak per 16.3.7.9, 2 rms
};

// Seconds spent in each stage, added to by AnalyzePacket when given.
struct StageTimes {
  enum Stage { kFrontEnd, kAcquire, kChips, kDecide, kTiming, kMetrics, kCount };
  static constexpr std::array<const char*, kCount> kNames = {
      "front end (80 -> 20 MS/s, burst)", "acquisition (Barker, CFO)", "chip interpolation",
      "decisions (Barker, CCK)",          "chip timing and clock",     "metrics"};
  std::array<double, kCount> seconds{};
};

// Chips of the PSDU whose error vectors a result keeps (evmErr).
inline constexpr int kErrorVectorChips = 1000;
// Chips of the eye diagram, at kEyePointsPerChip points each.
inline constexpr int kEyeChips = 100;
inline constexpr int kEyePointsPerChip = 4;

struct PacketAnalysis {
  bool longPreamble = true;
  bool headerCrcOk = false;
  bool rateKnown = false;
  Rate rate = Rate::k1Mbps;
  Header header;
  int octets = 0;             // LENGTH in octets
  bool psduComplete = false;  // every PSDU symbol lay inside the capture
  int decodedOctets = 0;      // whole octets demodulated
  std::vector<std::uint8_t> plcpBits;  // 48 header bits
  std::vector<std::uint8_t> psduBits;  // transmission order, as many as demodulated
  bool fcsOk = false;                  // only when psduComplete
  int scramblerSeed = -1;
  std::string caution;  // why figures are partial (empty when they are not)

  // Error vector magnitudes, linear, relative to the ideal chip's magnitude:
  // rms over all analysed chips and over preamble (SYNC and SFD), header and
  // PSDU; the 16.3.7.9 peak (worst 1000-chip stretch).
  double evmRms = 0.0, evmPreamble = 0.0, evmHeader = 0.0, evmPsdu = 0.0, evmPeak = 0.0;
  // The same figures the evmMethod asks for (peak or rms) per region.
  double evmPeakPreamble = 0.0, evmPeakHeader = 0.0, evmPeakPsdu = 0.0;
  std::vector<Complex> errorVectors;  // the first kErrorVectorChips of the PSDU
  std::vector<double> eye;            // in-phase part, kEyePointsPerChip per chip

  double freqErrHz = 0.0;
  std::vector<double> freqVectorHz, freqVectorTimeSec;
  double clockErrPpm = 0.0;
  bool lockedClock = false;   // clock and carrier errors agree (needs the carrier frequency)
  bool iqKnown = false;       // the packet has chips off the preamble's axis
  double iqGain = 1.0;        // Q over I amplitude
  double iqPhaseDeg = 0.0;
  double loLeakageDbc = -300.0;
  double rmsPhaseNoiseDeg = 0.0;

  double rmsPowerDbm = 0.0, rmsPowerNoGapDbm = 0.0, peakPowerDbm = 0.0, maxAvgPowerDbm = 0.0;
  std::size_t burstStart = 0, burstStop = 0;  // capture samples, [start, stop)
  std::array<double, 3> sectionStarts{};      // capture samples of the first chip of preamble, header, PSDU
};

// Analyses the first packet of `capture` (complex baseband at sampleRate;
// carrierHz, when known, tells the clock error the carrier offset implies).
// Throws AnalysisFailure (dsss_front_end.h) with a code and readable text.
PacketAnalysis AnalyzePacket(std::span<const Complex> capture, double sampleRate, double carrierHz,
                             const RxSettings& settings, StageTimes* times = nullptr);

}  // namespace emu::wlan::dsss

#endif
