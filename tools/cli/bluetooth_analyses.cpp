#include "bluetooth_analyses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "result_reading.h"
#include "zr6050ext/zr6050ext.h"

namespace zrcli {
namespace {

// Modulation characteristics of the basic rate (TRM/CA/07): the average
// deviation of 11110000 payloads 140 to 175 kHz; the deviation 99.9 % of
// the bits of 10101010 payloads reach at least 115 kHz.
constexpr double kDeltaF1MinKHz = 140.0, kDeltaF1MaxKHz = 175.0;
constexpr double kDeltaF2MinKHz = 115.0;
// Initial carrier frequency tolerance, +-75 kHz (TRM/CA/08); carrier drift
// of a one-slot packet +-25 kHz and drift rate 20 kHz per 50 us
// (TRM/CA/09).
constexpr double kInitialCarrierKHz = 75.0;
constexpr double kDriftOneSlotKHz = 25.0;
constexpr double kDriftRateHzPerUs = 20e3 / 50.0;
// EDR carrier frequency stability (TRM/CA/11): omega_i and omega_i +
// omega_0 within +-75 kHz, omega_0 within +-10 kHz.
constexpr double kOmegaIKHz = 75.0, kOmega0KHz = 10.0;
// EDR relative transmit power (TRM/CA/10): the
// DPSK part between 4 dB under and 1 dB over the GFSK header.
constexpr double kEdrPowerLowDb = -4.0, kEdrPowerHighDb = 1.0;

// EDR differential phase modulation accuracy (TRM/CA/11): RMS DEVM, peak
// DEVM and the DEVM 99 % of the symbols stay under, pi/4-DQPSK and 8DPSK.
struct DevmLimits {
  double rms, peak, p99;
};
constexpr DevmLimits kDqpskDevm{0.20, 0.35, 0.30};
constexpr DevmLimits k8DpskDevm{0.13, 0.25, 0.20};

Row InKHz(Row row) {
  row.average /= 1e3;
  row.minimum /= 1e3;
  row.maximum /= 1e3;
  row.unit = "kHz";
  return row;
}

// Every packet inside [low, high].
void JudgeBand(Row& row, double low, double high) {
  row.limit = Fixed(low, 0) + " to " + Fixed(high, 0);
  row.low = low;
  row.high = high;
  row.verdict = row.minimum >= low && row.maximum <= high ? Verdict::kPass : Verdict::kFail;
}

void JudgeEveryAtMost(Row& row, double limit) {
  JudgeAtMost(row, limit, 2);
  row.verdict = AtMost(row.maximum, limit);
}

}  // namespace

void BluetoothAnalysis(const Session& session, const Signal& requested, const Limits& limits, Report& report) {
  const int code = ZR6050EXT_AnalyzeBluetooth(requested.rateMbps, 0);
  const bool found = PacketsFound(code, "Bluetooth packets found", "packets_found", report);
  if (found) session.Check(code, "the Bluetooth analysis");

  const bool br = requested.rateMbps < 2.0;
  Row rate = Averaged("dataRateDetect", "Rate found", "Mbit/s");
  JudgeBand(rate, requested.rateMbps, requested.rateMbps);
  report.rows.push_back(rate);

  Row initial = InKHz(Averaged("freq_est", "Initial carrier offset", "Hz"));
  JudgeMagnitude(initial, kInitialCarrierKHz);
  report.rows.push_back(initial);
  // Drift is judged on the basic rate's GFSK packets; EDR packets answer
  // for their carrier with omega_i and omega_0 below.
  Row drift = InKHz(Averaged("freq_drift", "Carrier drift", "Hz"));
  if (br) JudgeMagnitude(drift, kDriftOneSlotKHz);
  report.rows.push_back(drift);
  Row driftRate = Averaged("maxfreqDriftRate", "Carrier drift rate (largest)", "Hz/us");
  if (br) JudgeMagnitude(driftRate, kDriftRateHzPerUs);
  report.rows.push_back(driftRate);

  // The deviations are judged on the payload pattern they are defined on;
  // a run sends one pattern, so the other figure is reported, not judged.
  Row f1 = InKHz(Averaged("deltaF1Average", "Delta f1 avg (11110000)", "Hz"));
  if (br && limits.btPattern == "11110000") JudgeBand(f1, kDeltaF1MinKHz, kDeltaF1MaxKHz);
  report.rows.push_back(f1);
  Row f2 = InKHz(Averaged("deltaF2Max", "Delta f2 max, 99.9 % (10101010)", "Hz"));
  if (br && limits.btPattern == "10101010") {
    f2.limit = ">= " + Fixed(kDeltaF2MinKHz, 0);
    f2.low = kDeltaF2MinKHz;
    f2.verdict = AtLeast(f2.minimum, kDeltaF2MinKHz);
  }
  report.rows.push_back(f2);

  const DevmLimits& devm = requested.rateMbps >= 3.0 ? k8DpskDevm : kDqpskDevm;
  Row rms = Averaged("EdrEVMAv", "EDR DEVM rms", "");
  Row peak = Averaged("EdrEVMpk", "EDR DEVM peak", "");
  Row p99 = Averaged("EdrprobEVM99pass", "EDR DEVM 99 %", "");
  Row omegaI = InKHz(Averaged("EdrOmegaI", "EDR omega i", "Hz"));
  Row omega0 = InKHz(Averaged("EdrExtremeOmega0", "EDR omega 0 (extreme)", "Hz"));
  Row omegaI0 = InKHz(Averaged("EdrExtremeOmegaI0", "EDR omega i + omega 0 (extreme)", "Hz"));
  Row power = Averaged("EdrPowDiffdB", "EDR relative power (DPSK - GFSK)", "dB");
  if (!br) {
    JudgeEveryAtMost(rms, devm.rms);
    JudgeEveryAtMost(peak, devm.peak);
    JudgeEveryAtMost(p99, devm.p99);
    JudgeMagnitude(omegaI, kOmegaIKHz);
    JudgeMagnitude(omega0, kOmega0KHz);
    JudgeMagnitude(omegaI0, kOmegaIKHz);
    JudgeBand(power, kEdrPowerLowDb, kEdrPowerHighDb);
  }
  for (const Row& row : {rms, peak, p99, omegaI, omega0, omegaI0, power}) report.rows.push_back(row);

  // A payload the capture cut files no CRC verdict: no packet counted.
  const int packets = ResultSets("payloadErrors");
  double bad = 0.0;
  for (int i = 0; i < packets; ++i) {
    const std::vector<double> v = Vector("payloadErrors", i);
    if (!v.empty() && v.front() != 0.0) ++bad;
  }
  Row crc = Single("Packets with a bad payload CRC", "payloadErrors", packets > 0 ? bad : std::nan(""), "");
  JudgeAtMost(crc, 0.0, 0);
  report.rows.push_back(crc);
}

}  // namespace zrcli
