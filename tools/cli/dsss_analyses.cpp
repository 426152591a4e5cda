#include "dsss_analyses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "result_reading.h"
#include "zr6050ext/zr6050ext.h"

namespace zrcli {
namespace {

// Transmit modulation accuracy (IEEE 802.11-2016, 16.3.7.9): the peak
// error vector magnitude over any 1000 chips stays under 0.35.
constexpr double kPeakEvmLimit = 0.35;
// RF carrier suppression (16.3.7.8): the carrier at least 15 dB below the
// peak of the sin(x)/x power spectrum in 100 kHz. An 11 Mchip/s spectrum
// puts 100 kHz / 11 MHz of the burst's power (-20.4 dB) at its peak, so the
// carrier must stay 35 dB under the burst's mean power, the reference of
// the analyser's leakage figure.
const double kCarrierLeakageDbc = -15.0 + 10.0 * std::log10(100e3 / 11e6);
// Power-on and power-off ramps, 10 % to 90 %, at most 2 µs (16.3.7.7).
constexpr double kRampUs = 2.0;

// The rates the packets carry in their SIGNAL field, Mbit/s, one per packet
// the analysis decoded.
std::vector<double> DecodedRates() {
  std::vector<double> rates;
  const int sets = ResultSets("bitRate");
  for (int i = 0; i < sets; ++i) {
    const std::vector<double> v = Vector("bitRate", i);
    if (!v.empty() && v.front() > 0) rates.push_back(v.front());
  }
  return rates;
}

std::string RatesText(std::vector<double> rates) {
  std::sort(rates.begin(), rates.end());
  rates.erase(std::unique(rates.begin(), rates.end()), rates.end());
  std::string text;
  for (double r : rates) {
    char number[16];
    std::snprintf(number, sizeof number, "%g", r);
    text += (text.empty() ? "" : ", ") + std::string(number);
  }
  return text + " Mbit/s";
}

}  // namespace

void DsssModulationAnalysis(const Session& session, const Signal& requested, const Limits& limits, Report& report) {
  // No equaliser, the carrier leakage taken out of the error vectors (it is
  // judged on its own), the rectangular-chip reference filter.
  const int code = ZR6050EXT_Analyze80211b(1, 1, 1);
  const bool found = PacketsFound(code, "802.11b packets found", "packets_found", report);
  if (found) session.Check(code, "the 802.11b modulation analysis");

  // The rate of the SIGNAL field; a rate the station named must be the one
  // the packets carry.
  const std::vector<double> rates = found ? DecodedRates() : std::vector<double>{};
  const bool oneRate =
      !rates.empty() && std::all_of(rates.begin(), rates.end(), [&](double r) { return r == rates[0]; });
  Row rateRow = Finding("Rate found (SIGNAL field)", "bitRate", rates.empty() ? "none" : RatesText(rates));
  if (limits.rateGiven) {
    rateRow.limit = "= " + requested.rateText;
    rateRow.verdict = oneRate && std::fabs(rates[0] - requested.rateMbps) < 1e-9 ? Verdict::kPass : Verdict::kFail;
  } else {
    rateRow.limit = "one rate";
    rateRow.verdict = oneRate ? Verdict::kPass : Verdict::kFail;
  }
  report.rows.push_back(rateRow);

  report.rows.push_back(Averaged("evmAll", "EVM rms (all chips)", "dB"));
  // Every packet's worst 1000-chip stretch must keep the limit.
  Row peak = Averaged("evmPk", "EVM peak (1000 chips)", "");
  JudgeAtMost(peak, kPeakEvmLimit, 2);
  peak.verdict = AtMost(peak.maximum, kPeakEvmLimit);
  report.rows.push_back(peak);

  // Transmit centre frequency and chip clock: +-25 ppm each (16.3.7.5,
  // 16.3.7.6). The carrier offset is judged on every packet; the chip
  // clock, whose one-packet figure scatters more, on the average.
  const double ppm = FrequencyTolerancePpm(requested).value_or(25.0);
  Row freq = Averaged("freqErr", "Frequency error", "Hz");
  JudgeMagnitude(freq, ppm * requested.freqMHz);
  report.rows.push_back(freq);
  Row clock = Averaged("clockErr", "Chip clock error", "ppm");
  JudgeWithin(clock, 0.0, ppm, 0);
  report.rows.push_back(clock);

  Row leak = Averaged("loLeakageDb", "LO leakage (carrier)", "dBc");
  JudgeAtMost(leak, kCarrierLeakageDbc);
  leak.verdict = AtMost(leak.maximum, kCarrierLeakageDbc);
  report.rows.push_back(leak);
  report.rows.push_back(Averaged("ampErrDb", "IQ gain imbalance", "dB"));
  report.rows.push_back(Averaged("phaseErr", "IQ quadrature error", "deg"));

  report.rows.push_back(BadFcsRow());
}

void DsssRampAnalysis(const Session& session, Report& report) {
  // Bursts whose edges the analyser cannot find (lost in noise) fail like
  // packets it cannot demodulate, with its reason, and the ramps read not
  // measured.
  const int code = ZR6050EXT_AnalyzePowerRamp80211b();
  if (PacketsFound(code, "802.11b ramps found", "ramps_found", report)) {
    session.Check(code, "the 802.11b power ramp analysis");
  }
  for (const auto& [name, label] : {std::pair{"on_time", "Power-on ramp (10-90 %)"},
                                    std::pair{"off_time", "Power-off ramp (90-10 %)"}}) {
    Row row = Averaged(name, label, "us");
    row.average *= 1e6;
    row.minimum *= 1e6;
    row.maximum *= 1e6;
    JudgeAtMost(row, kRampUs);
    row.verdict = AtMost(row.maximum, kRampUs);
    report.rows.push_back(row);
  }
}

}  // namespace zrcli
