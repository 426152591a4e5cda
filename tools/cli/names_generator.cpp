// Build-time program: writes the table of measurement names that `zr6050ext
// names` prints, from the catalogue tables the library files results by, so
// the list can never drift from what the library files.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "store/follow_up_names.h"
#include "store/result_catalogue.h"

namespace {

using zr6050ext::FilingKind;

struct Name {
  std::string analysis;
  std::string name;
  std::string kind;
  std::string unit;
};

// Units of the values the virtual tester's analyses put in the results:
// powers in dBm or mW, frequencies in Hz, times in seconds.
std::string UnitOf(const std::string& name) {
  static const std::map<std::string, std::string> kUnits{
      {"x", "Hz"}, {"y", "dBm"}, {"res_bw", "Hz"}, {"noise_bw", "Hz"}, {"video_bw", "Hz"},
      {"Freq_start", "Hz"}, {"Freq_stop", "Hz"}, {"Delta_freq", "Hz"}, {"length", "points"},
      {"start_loc", "sample"}, {"stop_loc", "sample"}, {"start_sec", "s"}, {"stop_sec", "s"},
      {"P_av_each_burst", "mW"}, {"P_pk_each_burst", "mW"}, {"P_av_all", "mW"}, {"P_peak_all", "mW"},
      {"P_av_no_gap_all", "mW"}, {"evmAll", "dB"}, {"evmData", "dB"}, {"evmPilot", "dB"},
      {"evmSymbols", "dB"}, {"freqErr", "Hz"}, {"rmsPower", "dBm"}, {"rmsPowerNoGap", "dBm"},
      {"pkPower", "dBm"}, {"rmsMaxAvgPower", "dBm"}, {"dataRate", "Mbit/s"}, {"on_time", "s"},
      {"off_time", "s"}, {"on_time_vect", "s"}, {"off_time_vect", "s"}, {"freqErrorHz", "Hz"},
      {"symClockErrorPpm", "ppm"}, {"IQImbal_amplDb", "dB"}, {"IQImbal_phaseDeg", "deg"},
      {"dcLeakageDbc", "dBc"}, {"rateInfo_dataRateMbps", "Mbit/s"}, {"rateInfo_bandwidthMhz", "MHz"},
      {"bitRateInMHz", "Mbit/s"}, {"clockErr", "ppm"}, {"phaseErr", "deg"}, {"ampErrDb", "dB"},
      {"AVERAGE_CENTER_POWER", "dB"}, {"AVERAGE_POWER", "dB"}};
  const auto it = kUnits.find(name);
  if (it != kUnits.end()) return it->second;
  auto ends = [&](const char* suffix) {
    const std::string s(suffix);
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  auto starts = [&](const char* prefix) { return name.rfind(prefix, 0) == 0; };
  if (starts("FREQ_MHZ_") || starts("OBW_")) return "MHz";
  if (starts("MARGIN_DB_") || starts("MASK_MARGIN_DB_") || starts("VALUE_DB_")) return "dB";
  if (starts("SUBCARRIER_")) return "subcarrier";
  if (ends("_DBR_VSA1")) return "dBr";
  if (ends("_DBM") || ends("dBm")) return "dBm";
  if (ends("Us")) return "us";
  if (ends("Percent") || starts("VIOLATION_PERCENT")) return "%";
  if (ends("Dbm")) return "dBm";
  if (ends("Db")) return "dB";
  if (ends("Hz")) return "Hz";
  return "";
}

std::string KindOf(FilingKind kind) {
  switch (kind) {
    case FilingKind::kInteger:
    case FilingKind::kBoolean:
    case FilingKind::kIntegerFromDouble: return "integer";
    case FilingKind::kScalar:
    case FilingKind::kFirstElement: return "double";
    case FilingKind::kText: return "text";
    case FilingKind::kVector: return "vector";
    case FilingKind::kImagPart: return "complex";
  }
  return "";
}

template <class Table>
void AddTable(std::vector<Name>& names, const std::string& analysis, const Table& table) {
  for (const auto& entry : table) {
    const std::string kind = KindOf(entry.kind);
    bool merged = false;
    // The imaginary part of a vector filed earlier makes it a complex vector.
    for (Name& n : names) {
      if (n.analysis == analysis && n.name == entry.name) {
        if (kind == "complex") n.kind = "complex";
        merged = true;
      }
    }
    if (!merged) names.push_back({analysis, entry.name, kind, UnitOf(entry.name)});
  }
}

std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.inc\n", argv[0]);
    return 2;
  }
  namespace cat = zr6050ext::catalogue;
  std::vector<Name> names;
  AddTable(names, "11ag", cat::ofdm::kTable);
  AddTable(names, "11b", cat::dsss::kTable);
  AddTable(names, "11n", cat::mimo::kTable);
  AddTable(names, "spectrum", cat::fft::kTable);
  AddTable(names, "power", cat::power::kTable);
  AddTable(names, "ramp", cat::ramp::kTable);
  AddTable(names, "bluetooth", cat::bluetooth::kTable);

  // Names the library's own follow-ups file beside the analyses' results,
  // from the library's tables of them: the mask verdict, the
  // spectral-flatness verdict (after 802.11a/g and 802.11n analyses), the
  // power on the long training symbols and the receiver PER sweep.
  namespace fu = zr6050ext::follow_up;
  auto add = [&](const std::string& analysis, const fu::FiledName& n) {
    names.push_back({analysis, n.name, KindOf(n.kind), UnitOf(n.name)});
  };
  add("mask", fu::kMaskPass);
  for (const auto& n : fu::kMaskResults) add("mask", n);
  for (const auto* side : {fu::kLowerSegments, fu::kUpperSegments}) {
    for (int k = 0; k < 4; ++k) {
      for (const char* name : {side[k].freq, side[k].margin, side[k].maskMargin}) {
        add("mask", {name, FilingKind::kScalar});
      }
    }
  }
  for (const char* analysis : {"11ag", "11n"}) {
    for (int k = 0; k < 4; ++k) {
      add(analysis, fu::kFlatnessSubcarriers[k]);
      add(analysis, fu::kFlatnessValues[k]);
    }
    for (const auto& n : {fu::kLoLeakage, fu::kAverageCenterPower, fu::kAveragePower, fu::kFlatnessPass}) {
      add(analysis, n);
    }
  }
  add("power", fu::kPowerLts);
  for (const auto& n : fu::kPerResults) add("per", n);

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "// Generated by names_generator from the library's result catalogue.\n");
  for (const Name& n : names) {
    std::fprintf(out, "{%s, %s, %s, %s},\n", Literal(n.analysis).c_str(), Literal(n.name).c_str(),
                 Literal(n.kind).c_str(), Literal(n.unit).c_str());
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
