#include "analyses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <sstream>

#include "bluetooth_analyses.h"
#include "dsss_analyses.h"
#include "result_reading.h"
#include "session.h"
#include "tool_error.h"
#include "zr6050ext/zr6050ext.h"

namespace zrcli {
namespace {

// Level of a standard mask at an offset from the carrier, dB relative to the
// peak: linear between break points, flat beyond the last one.
double MaskLevelAt(const std::vector<MaskPoint>& mask, double offsetMHz) {
  const double a = std::fabs(offsetMHz);
  std::size_t k = 0;
  while (k + 1 < mask.size() && mask[k + 1].offsetMHz <= a) ++k;
  if (k + 1 >= mask.size()) return mask.back().levelDb;
  const MaskPoint& p = mask[k];
  const MaskPoint& q = mask[k + 1];
  return p.levelDb + (q.levelDb - p.levelDb) / (q.offsetMHz - p.offsetMHz) * (a - p.offsetMHz);
}

std::vector<double> ToMHz(const std::vector<double>& hz) {
  std::vector<double> mhz(hz.size());
  std::transform(hz.begin(), hz.end(), mhz.begin(), [](double f) { return f / 1e6; });
  return mhz;
}

// The spectrum averaged over the packets in the linear domain.
std::vector<double> AveragedTrace(const char* name) {
  const int sets = ResultSets(name);
  std::vector<double> sumMw;
  for (int i = 0; i < sets; ++i) {
    const std::vector<double> y = Vector(name, i);
    if (sumMw.empty()) sumMw.assign(y.size(), 0.0);
    for (std::size_t k = 0; k < y.size() && k < sumMw.size(); ++k) sumMw[k] += std::pow(10.0, y[k] / 10.0);
  }
  for (double& v : sumMw) v = 10.0 * std::log10(v / std::max(sets, 1));
  return sumMw;
}

// A level the analyser read at its port, as the DUT's own: the path loss
// added.
Row AtDut(Row row, const Limits& limits) {
  row.average += limits.lossDb;
  row.minimum += limits.lossDb;
  row.maximum += limits.lossDb;
  row.shift = limits.lossDb;
  return row;
}

void PowerAnalysis(const Session& session, const Signal& signal, const Limits& limits, Report& report) {
  session.Check(ZR6050EXT_AnalyzePower(), "the power analysis");
  // No burst found: NaN, which fails the band.
  Row power = AtDut(Averaged("P_av_no_gap_all_dBm", "Power (burst)", "dBm"), limits);
  JudgeWithin(power, limits.expectDbm, limits.powerTolDb);
  report.rows.push_back(power);
  report.rows.push_back(AtDut(Averaged("P_peak_all_dBm", "Peak power", "dBm"), limits));
  if (signal.family == Family::kOfdm || signal.family == Family::kHt) {
    report.rows.push_back(AtDut(Averaged("POWER_LTS_RMS_DBM", "Power on LTS", "dBm"), limits));
  }
}

void MaskAnalysis(const Session& session, const Signal& signal, Report& report, std::vector<Panel>& panels,
                  int maskType) {
  session.Check(ZR6050EXT_AnalyzeMaskMeasurement(maskType, 0.99), "the spectrum mask analysis");
  const std::optional<int> pass = LastInt("MASK_PASS");
  {
    const std::optional<double> v = LastScalar("VIOLATION_PERCENT_VSA1");
    Row row = Single("Mask violations (% of points)", "VIOLATION_PERCENT_VSA1", v.value_or(std::nan("")), "%");
    row.limit = "0";
    row.high = 0.0;
    row.verdict = v && pass.value_or(0) != 0 ? Verdict::kPass : Verdict::kFail;
    report.rows.push_back(row);
  }

  static const char* const kSides[] = {"LO", "UP"};
  static const char* const kSegments[] = {"A", "B", "C", "D"};
  const std::vector<MaskPoint> mask = MaskPoints(maskType);
  const std::vector<double> freqMHz = ToMHz(Vector("x", 0));
  const std::vector<double> trace = AveragedTrace("y");
  const double peak = trace.empty() ? 0.0 : *std::max_element(trace.begin(), trace.end());

  Panel panel;
  panel.title = "Transmit spectrum (" + signal.standard + ", " + signal.rateText + ") against its mask, 100 kHz RBW";
  panel.xLabel = "Offset from the carrier (MHz)";
  panel.yLabel = "Power in the resolution bandwidth (dBm)";
  panel.series.push_back({"spectrum, averaged over the packets", freqMHz, trace, "lines", "#1f77b4"});

  // The worst point of each side of the carrier is marked on the picture.
  double worst = -std::numeric_limits<double>::infinity();
  double worstAt = std::nan("");
  for (const char* side : kSides) {
    double sideWorst = -std::numeric_limits<double>::infinity();
    double sideFreq = 0.0;
    for (const char* segment : kSegments) {
      const std::string margin = std::string("MARGIN_DB_") + side + "_" + segment + "_VSA1";
      const std::string freq = std::string("FREQ_MHZ_") + side + "_" + segment + "_VSA1";
      const std::optional<double> m = LastScalar(margin.c_str());
      const std::optional<double> f = LastScalar(freq.c_str());
      if (!m || !f) continue;
      if (*m > worst) {
        worst = *m;
        worstAt = *f;
      }
      if (*m > sideWorst) {
        sideWorst = *m;
        sideFreq = *f;
      }
    }
    if (!mask.empty() && std::isfinite(sideWorst)) {
      panel.markers.push_back({sideFreq, peak + MaskLevelAt(mask, sideFreq) + sideWorst,
                               "worst margin " + Fixed(sideWorst) + " dB at " + Fixed(sideFreq, 2) + " MHz"});
    }
  }
  // Named for what it holds, not for the mask segment the worst point fell
  // in: the column is the same for every DUT.
  Row margin = Single("Worst mask margin (negative = inside)", "MASK_WORST_MARGIN_DB",
                      std::isfinite(worst) ? worst : std::nan(""), "dB");
  JudgeAtMost(margin, 0.0);
  report.rows.push_back(margin);
  report.rows.push_back(Single("Worst mask margin at (offset)", "MASK_WORST_MARGIN_OFFSET_MHZ", worstAt, "MHz"));
  report.rows.push_back(Single("Occupied bandwidth 99%", "OBW_MHZ_VSA1",
                               LastScalar("OBW_MHZ_VSA1").value_or(std::nan("")), "MHz"));

  if (!mask.empty() && !freqMHz.empty()) {
    const double span = std::max(std::fabs(freqMHz.front()), std::fabs(freqMHz.back()));
    Series line{"mask", {}, {}, "lines", "#d62728"};
    for (int i = 0; i <= 800; ++i) {
      const double f = -span + 2.0 * span * i / 800.0;
      line.x.push_back(f);
      line.y.push_back(peak + MaskLevelAt(mask, f));
    }
    panel.series.push_back(line);
  }
  panels.push_back(panel);
}

void SpectrumAnalysis(const Session& session, const Signal& signal, Report& report, std::vector<Panel>& panels,
                      bool drawPanel) {
  // 100 kHz resolution bandwidth, the video bandwidth and window the
  // tester's defaults.
  session.Check(ZR6050EXT_AnalyzeFFT(100e3, 0.0, 0), "the spectrum analysis");
  const std::vector<double> freqMHz = ToMHz(Vector("x", 0));
  const std::vector<double> trace = AveragedTrace("y");
  if (trace.empty() || freqMHz.size() != trace.size()) return;
  const auto top = std::max_element(trace.begin(), trace.end());
  const double atMHz = freqMHz[static_cast<std::size_t>(top - trace.begin())];
  report.rows.push_back(Single("Spectrum peak at " + Fixed(atMHz, 2) + " MHz", "y", *top, "dBm"));
  if (!drawPanel) return;
  Panel panel;
  panel.title = "Spectrum (" + signal.standard + ", " + Fixed(signal.freqMHz, 0) + " MHz), 100 kHz RBW";
  panel.xLabel = "Offset from the carrier (MHz)";
  panel.yLabel = "Power in the resolution bandwidth (dBm)";
  panel.series.push_back({"spectrum, averaged over the packets", freqMHz, trace, "lines", "#1f77b4"});
  panels.push_back(panel);
}

// The library's flatness verdict, as words: a pass flag is not a figure.
// Its limits are the library's own (+-2 dB on subcarriers +-1..16, +2/-4 dB
// on +-17..26), stricter than IEEE 802.11-2016 17.3.9.7 (+-4 dB and
// +4/-6 dB): the limit column shows the library's, the label the standard's.
Row FlatnessRow() {
  const std::optional<int> pass = LastInt("SPECTRAL_FLATNESS_PASS");
  Row row = Finding("Spectral flatness (IEEE +-4, +4/-6 dB)", "SPECTRAL_FLATNESS_PASS",
                    !pass ? "not measured" : *pass != 0 ? "within limits" : "outside limits");
  row.limit = "own +-2,+2/-4 dB";
  row.verdict = pass && *pass != 0 ? Verdict::kPass : Verdict::kFail;
  return row;
}

// Power of the channel estimate per FFT bin (bin k: subcarrier k, k - 64
// above 32), averaged over the packets as the flatness verdict averages it.
std::vector<double> EstimatePowerPerBin() {
  const int sets = ResultSets("hhEst");
  std::vector<double> power(64, 0.0);
  int used = 0;
  for (int i = 0; i < sets; ++i) {
    std::vector<double> re(64), im(64);
    int size = 0;
    if (ZR6050EXT_GetComplexVectorMeasurement("hhEst", re.data(), im.data(), 64, &size, i) != 0 || size != 64) {
      continue;
    }
    for (std::size_t k = 0; k < 64; ++k) power[k] += re[k] * re[k] + im[k] * im[k];
    ++used;
  }
  if (used == 0) return {};
  for (double& p : power) p /= used;
  return power;
}

void FlatnessPanel(std::vector<Panel>& panels) {
  const std::vector<double> power = EstimatePowerPerBin();
  if (power.empty()) return;
  auto at = [&](int sc) { return power[static_cast<std::size_t>(sc < 0 ? sc + 64 : sc)]; };
  double inner = 0.0;
  for (int sc = 1; sc <= 16; ++sc) inner += at(sc) + at(-sc);
  inner /= 32.0;
  if (!(inner > 0.0)) return;
  Panel panel;
  panel.title = "Spectral flatness, averaged over the packets";
  panel.xLabel = "Subcarrier";
  panel.yLabel = "Deviation from the mean of subcarriers +-1..16 (dB)";
  Series dev{"deviation", {}, {}, "points", "#1f77b4"};
  for (int sc = -26; sc <= 26; ++sc) {
    if (sc == 0) continue;
    dev.x.push_back(sc);
    dev.y.push_back(10.0 * std::log10(std::max(at(sc), 1e-30) / inner));
  }
  panel.series.push_back(dev);
  // The limits the library's verdict applies: +2 dB everywhere, -2 dB on
  // subcarriers +-1..16 and -4 dB on +-17..26.
  panel.series.push_back({"upper limit", {-26.5, 26.5}, {2, 2}, "lines", "#d62728"});
  panel.series.push_back({"lower limit", {-26.5, -16.5, -16.5, 16.5, 16.5, 26.5}, {-4, -4, -2, -2, -4, -4}, "lines",
                          "#d62728"});
  panel.yMin = std::min(-6.0, *std::min_element(dev.y.begin(), dev.y.end()) - 1.0);
  panel.yMax = std::max(4.0, *std::max_element(dev.y.begin(), dev.y.end()) + 1.0);
  panels.push_back(panel);
}

void EvmPerSymbolPanel(const Signal& signal, std::vector<Panel>& panels) {
  const std::vector<double> perSymbol = Vector("evmSymbols", 0);
  if (perSymbol.empty()) return;
  Panel panel;
  panel.title = "EVM per OFDM symbol, packet 0";
  panel.xLabel = "DATA symbol";
  panel.integerX = true;
  panel.yLabel = "EVM (dB)";
  Series s{"EVM", {}, perSymbol, "linespoints", "#1f77b4"};
  for (std::size_t i = 0; i < perSymbol.size(); ++i) s.x.push_back(static_cast<double>(i));
  panel.series.push_back(s);
  if (auto limit = EvmLimitDb(signal)) {
    panel.series.push_back(
        {"limit " + Fixed(*limit, 0) + " dB", {0.0, double(perSymbol.size() - 1)}, {*limit, *limit}, "lines", "#d62728"});
  }
  panels.push_back(panel);
}

// Ideal constellation points of the rate's modulation: levels +-1, +-3, ...
// on each axis scaled to unit average power by K_MOD (IEEE 802.11, 17.3.5.8):
// BPSK 1, QPSK 1/sqrt(2), 16-QAM 1/sqrt(10), 64-QAM 1/sqrt(42).
Series IdealConstellation(double rateMbps) {
  Series ideal{"ideal points", {}, {}, "crosses", "#d62728"};
  if (rateMbps <= 9) {
    ideal.x = {-1.0, 1.0};
    ideal.y = {0.0, 0.0};
    return ideal;
  }
  const int levels = rateMbps <= 18 ? 2 : rateMbps <= 36 ? 4 : 8;
  const double kMod = 1.0 / std::sqrt(2.0 * (levels * levels - 1) / 3.0);
  for (int i = 0; i < levels; ++i) {
    for (int q = 0; q < levels; ++q) {
      ideal.x.push_back((2 * i - levels + 1) * kMod);
      ideal.y.push_back((2 * q - levels + 1) * kMod);
    }
  }
  return ideal;
}

void ConstellationPanel(const Signal& signal, std::vector<Panel>& panels) {
  int size = 0;
  if (ZR6050EXT_GetNumberOfMeasurementElements("demodSymbols", 0, &size) != 0 || size < 1) return;
  std::vector<double> re(static_cast<std::size_t>(size)), im(static_cast<std::size_t>(size));
  int got = 0;
  if (ZR6050EXT_GetComplexVectorMeasurement("demodSymbols", re.data(), im.data(), size, &got, 0) != 0 || got < 1) {
    return;
  }
  re.resize(static_cast<std::size_t>(got));
  im.resize(static_cast<std::size_t>(got));
  Panel panel;
  panel.title = "Constellation, packet 0 (" + std::to_string(got / 48) + " DATA symbols, 48 subcarriers)";
  panel.xLabel = "In phase";
  panel.yLabel = "Quadrature";
  panel.equalAxes = true;
  double reach = 1.2;  // 64-QAM's corners stand at 7/sqrt(42) = 1.08
  for (std::size_t i = 0; i < re.size(); ++i) reach = std::max({reach, std::fabs(re[i]), std::fabs(im[i])});
  panel.yMax = std::min(reach * 1.05, 3.0);
  panel.yMin = -panel.yMax;
  panel.series.push_back({"received", re, im, "points", "#1f77b4"});
  panel.series.push_back(IdealConstellation(signal.rateMbps));
  panels.push_back(panel);
}

// The data rates the packets carry in their SIGNAL field, Mbit/s, one per
// packet the analysis decoded.
std::vector<int> DecodedRates() {
  std::vector<int> rates;
  const int sets = ResultSets("dataRate");
  for (int i = 0; i < sets; ++i) {
    int rate = 0;
    if (ZR6050EXT_GetIntMeasurement("dataRate", &rate, i) == 0) rates.push_back(rate);
  }
  return rates;
}

std::string RatesText(const std::vector<int>& rates) {
  std::vector<int> distinct = rates;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  std::string text;
  for (int r : distinct) text += (text.empty() ? "" : ", ") + std::to_string(r);
  return text + " Mbit/s";
}

void EvmAnalysis(const Session& session, const Signal& requested, const Limits& limits, Report& report,
                 std::vector<Panel>& panels) {
  if (requested.family != Family::kOfdm) {
    throw ToolError("the evm analysis of this command covers 802.11a/g and 802.11b (11a, 11g, 11b) so far");
  }
  // Phase tracking symbol by symbol, channel estimate from the long training
  // symbols, symbol clock correction, frequency sync on short and long
  // training symbols, no amplitude tracking.
  const int code = ZR6050EXT_Analyze80211ag(2, 1, 2, 2, 1);
  // The instrument's analysis refusing the captured bursts (no short or long
  // training found, SNR far too low) is a finding about the DUT: a FAIL with
  // the analyser's reason, and every figure below not measured.
  const bool found = PacketsFound(code, "802.11a/g packets found", "packets_found", report);
  if (found) session.Check(code, "the 802.11a/g modulation analysis");

  // The rate the packets carry, from their SIGNAL field: the limits are that
  // rate's. A rate the station asked for (measure, or play with --rate) is
  // checked against it.
  const std::vector<int> rates = found ? DecodedRates() : std::vector<int>{};
  Signal signal = requested;
  Row rateRow = Finding("Rate found (SIGNAL field)", "dataRate", rates.empty() ? "none" : RatesText(rates));
  const bool oneRate = !rates.empty() && std::all_of(rates.begin(), rates.end(), [&](int r) { return r == rates[0]; });
  if (oneRate && !limits.rateGiven) {
    try {
      signal = ResolveSignal(requested.standard, rates[0], -1, -1, requested.freqMHz);
    } catch (const ToolError&) {
      // A rate the standard does not have: judged as the requested one, and
      // the rate row fails below.
    }
  }
  if (limits.rateGiven) {
    rateRow.limit = "= " + requested.rateText;
    rateRow.verdict = oneRate && rates[0] == static_cast<int>(requested.rateMbps) ? Verdict::kPass : Verdict::kFail;
  } else {
    rateRow.limit = "one rate";
    rateRow.verdict = oneRate ? Verdict::kPass : Verdict::kFail;
  }
  report.rows.push_back(rateRow);

  Row evm = Averaged("evmAll", "EVM (all symbols)", "dB");
  // The RMS error averaged over the packets must stay under the relative
  // constellation error the rate allows.
  if (auto limit = EvmLimitDb(signal)) JudgeAtMost(evm, *limit);
  report.rows.push_back(evm);
  report.rows.push_back(Averaged("evmData", "EVM (data subcarriers)", "dB"));
  report.rows.push_back(Averaged("evmPilot", "EVM (pilots)", "dB"));
  const std::optional<double> ppm = FrequencyTolerancePpm(signal);
  Row freq = Averaged("freqErr", "Frequency error", "Hz");
  if (ppm) JudgeMagnitude(freq, *ppm * signal.freqMHz);  // ppm of the carrier in Hz
  report.rows.push_back(freq);
  // The symbol clock comes from the same reference as the carrier and has
  // the same tolerance. One packet's clock figure scatters by a few ppm at
  // moderate SNR (its Cramer-Rao bound falls with the packet's length), so
  // the tolerance is judged on the average over the packets; the carrier
  // offset, locked to the same clock, is judged on every packet.
  Row clock = Averaged("clockErr", "Symbol clock error", "ppm");
  if (ppm) JudgeWithin(clock, 0.0, *ppm, 0);
  report.rows.push_back(clock);
  report.rows.push_back(Averaged("ampErrDb", "IQ gain imbalance", "dB"));
  report.rows.push_back(Averaged("phaseErr", "IQ quadrature error", "deg"));
  // Centre frequency leakage: at most -15 dB relative to the overall
  // transmitted power (IEEE 802.11, OFDM transmitter centre frequency leakage).
  Row leak = Single("LO leakage", "LO_LEAKAGE_DBR_VSA1", LastScalar("LO_LEAKAGE_DBR_VSA1").value_or(std::nan("")),
                    "dBr");
  JudgeAtMost(leak, -15.0);
  report.rows.push_back(leak);
  report.rows.push_back(FlatnessRow());
  report.rows.push_back(BadFcsRow());
  if (!found) return;
  ConstellationPanel(signal, panels);
  EvmPerSymbolPanel(signal, panels);
  FlatnessPanel(panels);
}

}  // namespace

const std::vector<std::string>& AnalysisNames() {
  static const std::vector<std::string> names{"power",    "mask", "spectrum", "evm",
                                                "flatness", "lts",  "ramp",     "bluetooth"};
  return names;
}

std::vector<std::string> DefaultAnalyses(const Signal& signal, bool modulated) {
  if (modulated && (signal.family == Family::kOfdm || signal.family == Family::kDsss)) {
    return {"power", "mask", "evm"};
  }
  // Bluetooth has no 802.11 spectrum mask.
  if (signal.family == Family::kBluetooth) {
    return modulated ? std::vector<std::string>{"power", "bluetooth"} : std::vector<std::string>{"power"};
  }
  return {"power", "mask"};
}

std::vector<std::string> ParseAnalyses(const std::string& list, const Signal& signal, bool modulated) {
  std::vector<std::string> analyses;
  std::stringstream in(list);
  std::string name;
  while (std::getline(in, name, ',')) {
    if (name.empty()) continue;
    if (name == "auto") {
      for (const std::string& a : DefaultAnalyses(signal, modulated)) analyses.push_back(a);
      continue;
    }
    const auto& known = AnalysisNames();
    if (std::find(known.begin(), known.end(), name) == known.end()) {
      std::string all;
      for (const std::string& k : known) all += (all.empty() ? "" : ", ") + k;
      throw ToolError("unknown analysis '" + name + "' (" + all + ", auto)");
    }
    if (name == "mask" && signal.family == Family::kBluetooth) {
      throw ToolError("the mask analysis verifies the 802.11 spectrum masks, not Bluetooth's: give --analyses "
                      "power,bluetooth");
    }
    if (std::find(analyses.begin(), analyses.end(), name) == analyses.end()) analyses.push_back(name);
  }
  if (analyses.empty()) throw ToolError("--analyses names no analysis");
  return analyses;
}

void RunAnalysis(const Session& session, const std::string& analysis, const Signal& signal, const Limits& limits,
                 Report& report, std::vector<Panel>& panels) {
  if (analysis == "power") {
    PowerAnalysis(session, signal, limits, report);
  } else if (analysis == "mask") {
    MaskAnalysis(session, signal, report, panels, MaskType(signal));
  } else if (analysis == "mask40") {
    MaskAnalysis(session, signal, report, panels, MASK_11N_40M);
  } else if (analysis == "spectrum") {
    bool haveSpectrum = false;
    for (const Panel& p : panels) haveSpectrum |= p.title.find("spectrum") != std::string::npos;
    SpectrumAnalysis(session, signal, report, panels, !haveSpectrum);
  } else if (analysis == "evm" && signal.family == Family::kDsss) {
    DsssModulationAnalysis(session, signal, limits, report);
  } else if (analysis == "evm") {
    EvmAnalysis(session, signal, limits, report, panels);
  } else if (analysis == "flatness") {
    session.Check(ZR6050EXT_AnalyzeSpectralMeasurement(signal.family == Family::kOfdm ? 0 : 1),
                  "the spectral flatness analysis");
    report.rows.push_back(FlatnessRow());
  } else if (analysis == "ramp") {
    DsssRampAnalysis(session, report);
  } else if (analysis == "bluetooth") {
    if (signal.family != Family::kBluetooth) throw ToolError("the bluetooth analysis needs --standard bt");
    BluetoothAnalysis(session, signal, limits, report);
  } else if (analysis == "lts") {
    session.Check(ZR6050EXT_AnalyzePowerLts(), "the power-on-LTS analysis");
    report.rows.push_back(AtDut(Averaged("POWER_LTS_RMS_DBM", "Power on LTS", "dBm"), limits));
  }
}

}  // namespace zrcli
