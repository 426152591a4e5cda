// The Bluetooth analyser of the virtual tester: one burst of a capture (the
// first whose start lies inside it), BR, EDR or LE, measured as the
// Bluetooth RF test specifications define the transmitter figures. The
// instrument's result object is filled from BluetoothAnalysis by
// instrument/bluetooth_result.
#ifndef ZREMU_BLUETOOTH_BT_ANALYSIS_H
#define ZREMU_BLUETOOTH_BT_ANALYSIS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bluetooth/edr_demodulator.h"
#include "bluetooth/gfsk_metrics.h"

namespace emu::bt {

// Codes of the analysis (the extension library reports them plus 1000).
inline constexpr int kNotBluetooth = 50;     // no burst, or no BR/EDR access code or LE preamble in it
inline constexpr int kAccessCodeCut = 51;    // the capture cuts the access code or the header
inline constexpr int kBadBluetoothSetting = 12;

// dataRateMbps of zrapiAnalysisBluetooth and dataRateDetect of the result.
inline constexpr double kRateDetect = 0.0;
inline constexpr double kRateLe1M = 1.01;
inline constexpr double kRateLe2M = 2.01;

struct BurstPower {
  double startSec = 0.0;
  double stopSec = 0.0;
  bool complete = false;
  double averageDbm = 0.0;
  double peakDbm = 0.0;
};

struct LeFigures {
  bool twoMbps = false;
  std::uint32_t accessAddress = 0;
  int pduLength = -1;                 // from the PDU header
  std::optional<bool> crcOk;          // none when the capture cut the packet
  std::optional<int> whiteningChannel;  // the channel index that de-whitened it, none when not whitened
  double offsetHz = 0.0;              // carrier over the whole packet
  double f0Hz = 0.0;                  // preamble
  std::vector<double> fnHz;           // 10-bit blocks of the payload
  std::optional<double> fnMaxHz, deltaF0FnMaxHz, deltaF1F0Hz, deltaFnFn5MaxHz;
  double syncDeviationHz = 0.0;       // mean |f - carrier| over the access address
  std::vector<std::uint8_t> preamble, accessAddressBits, pduHeader, lengthBits, payload, crc;
};

struct BluetoothAnalysis {
  double dataRateDetect = 0.0;        // 1, 2, 3, 1.01 or 2.01
  std::string analysisType;           // e.g. "BR DH5", "EDR 3-DH5", "LE 1M"
  std::string caution;                // empty, or what limits the figures
  std::vector<BurstPower> bursts;     // every burst in the capture
  std::size_t analysedBurst = 0;
  std::size_t packetStartSample = 0;  // capture sample of the first preamble symbol
  // Times (s from the capture start): packet start, payload start, payload
  // end (or the capture's end), burst end.
  std::vector<double> sequence;

  // GFSK figures.
  double freqEstHz = 0.0;             // initial carrier: access code (BR/EDR) or preamble (LE)
  double freqEstHeaderHz = 0.0;       // BR/EDR header (ωi of EDR: access code and header)
  std::optional<double> driftHz;      // 10-bit block furthest from the initial carrier, minus it
  std::optional<double> maxDriftRateHzPerUs;
  std::optional<DeltaF1> deltaF1;
  std::optional<DeltaF2> deltaF2;
  std::optional<DeltaF2> deltaF2Access;  // the alternating bits of the access code
  double deviationHz = 0.0;           // mean |f - carrier| at the symbol centres of the GFSK payload
  double deviationPkPkHz = 0.0;       // largest minus smallest symbol frequency of the GFSK part
  std::optional<double> bandwidth20dBHz;
  double centreChannelDbm = 0.0;
  std::optional<int> payloadErrors;   // 0 CRC good, 1 CRC bad; none when not checked (cut)
  double maxPowerDbm = 0.0;

  // Adjacent channel power.
  bool acpValid = false;
  std::string acpMessage;
  std::vector<double> acpDbm;

  std::optional<EdrFigures> edr;
  std::optional<double> edrRelativePowerDb;
  double edrMaxPowerDbm = 0.0;
  std::optional<LeFigures> le;
};

// Analyses the first burst of a capture whose start lies inside it.
// dataRateMbps: 0 detect, 1, 2, 3, 1.01 LE 1M, 2.01 LE 2M; acpRange 0 or
// 1..39 channels. Throws dsp::AnalysisFailure.
BluetoothAnalysis AnalyseBluetooth(const double* real, const double* imag, std::size_t count, double rateHz,
                                   double dataRateMbps, int acpRange);

}  // namespace emu::bt

#endif
