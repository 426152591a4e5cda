// The 802.11a/g OFDM analyser: one packet of a capture through every
// receiver stage, from burst detection to the PSDU and its frame check
// sequence, with the modulation accuracy and power figures of the packet.
#ifndef ZREMU_WLAN_OFDM_LEGACY_ANALYSIS_H
#define ZREMU_WLAN_OFDM_LEGACY_ANALYSIS_H

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dsp/capture_samples.h"
#include "wlan/ofdm/ofdm_frame.h"

namespace emu::dsp::ofdm {

// Seconds spent in each stage, added to by AnalyzePacket when given.
struct StageTimes {
  enum Stage { kFrontEnd, kSync, kChannel, kSignal, kDemodulate, kTrack, kDecode, kMetrics, kCount };
  static constexpr std::array<const char*, kCount> kNames = {
      "front end (detection, resampling)", "synchronisation", "channel estimate", "SIGNAL",
      "FFT of the data symbols",          "tracking",        "decoding",         "metrics"};
  std::array<double, kCount> seconds{};
};

// DATA symbols whose equalised points a result keeps: enough for a
// constellation diagram, bounded for long packets at low rates.
inline constexpr int kConstellationSymbols = 64;

struct PacketAnalysis {
  // SIGNAL and DATA.
  int rateMbps = 0;
  double codingRate = 0.0;
  int numDataSymbols = 0;        // N_SYM that SIGNAL announces
  int numAnalysedSymbols = 0;    // fewer when maxAnalysisTimeSec ends the analysis early
  int lengthOctets = 0;
  std::vector<std::uint8_t> plcpBits;  // 24 SIGNAL bits then the 16 SERVICE bits (when decoded)
  bool psduDecoded = false;            // every symbol was analysed and decoded
  std::vector<std::uint8_t> psduBits;  // 8 x LENGTH, transmission order
  std::vector<std::uint8_t> psduOctets;
  bool fcsOk = false;
  std::uint8_t scramblerState = 0;

  // Modulation accuracy: mean squared error vector relative to the
  // constellation's average power (linear; dB = 10 log10).
  double evmAll = 0.0, evmData = 0.0, evmPilot = 0.0;
  std::vector<double> evmPerSymbol;
  // Equalised points of the 48 data subcarriers (in kDataSubcarriers order)
  // of the first kConstellationSymbols DATA symbols, on the constellation's
  // scale (average power 1): what a constellation diagram shows.
  std::vector<Complex> dataPoints;

  std::array<Complex, 64> channel{};  // hhEst: see ReportedChannel
  double freqErrHz = 0.0;
  double clockErrPpm = 0.0;
  double iqGain = 1.0;        // Q over I amplitude
  double iqPhaseDeg = 0.0;    // Q leads I by 90 degrees plus this
  double rmsPhaseNoiseDeg = 0.0;
  std::vector<double> freqVectorHz;       // carrier offset per data symbol
  std::vector<double> freqVectorTimeSec;  // middle of each data symbol from the capture's first sample

  // Power of the capture (mW convention: |s|^2), over the analysed samples.
  double rmsPowerDbm = 0.0, rmsPowerNoGapDbm = 0.0, peakPowerDbm = 0.0, maxAvgPowerDbm = 0.0;
  std::size_t burstStart = 0, burstStop = 0;  // capture samples, [start, stop)
};

// Analyses the first packet of `capture` (complex baseband at sampleRate).
// Throws AnalysisFailure with a code of ofdm_frame.h and a readable text.
// Time and memory follow the packet, not the capture: the capture is read a
// block at a time (power figures over all of it, the first burst) and only
// the packet's region is converted to 20 MS/s.
PacketAnalysis AnalyzePacket(const CaptureSamples& capture, double sampleRate, const RxSettings& settings,
                             StageTimes* times = nullptr);
PacketAnalysis AnalyzePacket(std::span<const Complex> capture, double sampleRate,
                             const RxSettings& settings, StageTimes* times = nullptr);

}  // namespace emu::dsp::ofdm

#endif
