#include "report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "output_files.h"
#include "tool_error.h"

namespace zrcli {
namespace {

namespace fs = std::filesystem;

std::string Number(double value, int decimals = 2) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// Counts as whole numbers, other figures with their decimals.
std::string SeriesNumber(double value, int decimals = 2) {
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e12) return Number(value, 0);
  return Number(value, decimals);
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

nlohmann::json JsonNumber(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// A setting as JSON: a number when the whole text is one, else the text
// (empty: null, the setting is off).
nlohmann::json JsonSetting(const std::string& text) {
  if (text.empty()) return nullptr;
  if (text == "true" || text == "false") return text == "true";
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != nullptr && *end == '\0' && std::isfinite(value)) {
    if (value == std::floor(value) && std::fabs(value) < 1e15 && text.find_first_of(".eE") == std::string::npos) {
      return static_cast<long long>(value);
    }
    return value;
  }
  return text;
}

std::string Join(const std::vector<std::string>& fields) {
  std::string line;
  // Appended piecewise: GCC 12 at -O3 warns falsely (-Wrestrict) on the
  // inlined operator+ of a literal and a temporary string.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += CsvField(fields[i]);
  }
  return line;
}

std::string FirstLine(const fs::path& path) {
  std::string line;
  std::ifstream in(path);
  if (in) std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

Verdict AtMost(double value, double limit) { return value <= limit ? Verdict::kPass : Verdict::kFail; }
Verdict AtLeast(double value, double limit) { return value >= limit ? Verdict::kPass : Verdict::kFail; }
Verdict Within(double value, double target, double tolerance) {
  return std::fabs(value - target) <= tolerance ? Verdict::kPass : Verdict::kFail;
}

void JudgeAtMost(Row& row, double limit, int decimals) {
  row.limit = "<= " + Fixed(limit, decimals);
  row.high = limit;
  row.verdict = AtMost(row.average, limit);
}

void JudgeWithin(Row& row, double target, double tolerance, int decimals) {
  row.limit = Fixed(target, decimals) + " +- " + Fixed(tolerance, decimals);
  row.low = target - tolerance;
  row.high = target + tolerance;
  row.verdict = Within(row.average, target, tolerance);
}

void JudgeMagnitude(Row& row, double limit, int decimals) {
  row.limit = "+- " + Fixed(limit, decimals);
  row.low = -limit;
  row.high = limit;
  row.verdict = std::max(std::fabs(row.minimum), std::fabs(row.maximum)) <= limit ? Verdict::kPass : Verdict::kFail;
}

Row Figures(const std::string& label, const std::string& measurement, double average, double minimum, double maximum,
            const std::string& unit) {
  Row row;
  row.label = label;
  row.measurement = measurement;
  row.average = average;
  row.minimum = minimum;
  row.maximum = maximum;
  row.unit = unit;
  return row;
}

Row Finding(const std::string& label, const std::string& measurement, const std::string& text) {
  Row row;
  row.label = label;
  row.measurement = measurement;
  row.average = row.minimum = row.maximum = std::nan("");
  row.finding = true;
  row.text = text;
  return row;
}

const char* VerdictText(Verdict verdict) {
  switch (verdict) {
    case Verdict::kPass: return "PASS";
    case Verdict::kFail: return "FAIL";
    default: return "";
  }
}

std::string Fixed(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string LocalTimeIso8601() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  // %z gives +0100; ISO 8601's extended form writes +01:00.
  std::string iso = text;
  if (iso.size() >= 5) iso.insert(iso.size() - 2, ":");
  return iso;
}

void Report::Set(const std::string& key, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  settings.emplace_back(key, text);
}

Verdict Report::Overall() const {
  Verdict overall = Verdict::kNone;
  for (const Row& row : rows) {
    if (row.verdict == Verdict::kFail) return Verdict::kFail;
    if (row.verdict == Verdict::kPass) overall = Verdict::kPass;
  }
  return overall;
}

static void PrintRowGroup(const Report& report) {
  std::printf("%s\n\n", report.title.c_str());
  if (!report.series.empty()) {
    for (const std::string& column : report.seriesColumns) std::printf("%18s", column.c_str());
    std::printf("\n");
    for (const auto& line : report.series) {
      for (double v : line) std::printf("%18s", SeriesNumber(v).c_str());
      std::printf("\n");
    }
    std::printf("\n");
  }
  if (!report.rows.empty()) {
    std::printf("%-38s %10s %10s %10s  %-5s %-16s %s\n", "Result", "Average", "Minimum", "Maximum", "Unit", "Limit",
                "Verdict");
    for (const Row& row : report.rows) {
      char line[1024];
      if (row.finding || std::isnan(row.average)) {
        std::snprintf(line, sizeof line, "%-38s %-32s  %-5s %-16s %s", row.label.c_str(),
                      row.finding ? row.text.c_str() : "not measured", row.unit.c_str(), row.limit.c_str(),
                      VerdictText(row.verdict));
      } else {
        std::snprintf(line, sizeof line, "%-38s %10s %10s %10s  %-5s %-16s %s", row.label.c_str(),
                      Number(row.average).c_str(), Number(row.minimum).c_str(), Number(row.maximum).c_str(),
                      row.unit.c_str(), row.limit.c_str(), VerdictText(row.verdict));
      }
      std::string text = line;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      std::printf("%s\n", text.c_str());
    }
  }
}

static void PrintOverall(Verdict overall) {
  std::printf("\nOverall: %s\n", overall == Verdict::kNone ? "no limits applied" : VerdictText(overall));
}

void PrintTable(const Report& report) {
  PrintRowGroup(report);
  PrintOverall(report.Overall());
}

Verdict SweepOverall(const std::vector<Report>& points) {
  Verdict overall = Verdict::kNone;
  for (const Report& point : points) {
    const Verdict v = point.Overall();
    if (v == Verdict::kFail) return Verdict::kFail;
    if (v == Verdict::kPass) overall = Verdict::kPass;
  }
  return overall;
}

void PrintSweepTable(const std::string& title, const std::vector<Report>& points) {
  std::printf("%s\n", title.c_str());
  for (std::size_t p = 0; p < points.size(); ++p) {
    std::printf("\nPoint %zu of %zu: ", p + 1, points.size());
    PrintRowGroup(points[p]);
    const Verdict v = points[p].Overall();
    std::printf("Point %zu: %s\n", p + 1, v == Verdict::kNone ? "no limits applied" : VerdictText(v));
  }
  PrintOverall(SweepOverall(points));
}

static nlohmann::json ReportJson(const Report& report) {
  nlohmann::json out;
  out["command"] = report.command;
  out["title"] = report.title;
  nlohmann::json settings = nlohmann::json::object();
  for (const auto& [key, value] : report.settings) settings[key] = JsonSetting(value);
  out["settings"] = settings;
  nlohmann::json rows = nlohmann::json::array();
  for (const Row& row : report.rows) {
    nlohmann::json r;
    r["label"] = row.label;
    r["measurement"] = row.measurement;
    if (row.finding) {
      r["value"] = row.text;
      // A finding with a figure behind it (the sensitivity, or the end of
      // the sweep it lies beyond) gives the figure too.
      if (std::isfinite(row.average)) r["average"] = row.average;
    } else {
      r["average"] = JsonNumber(row.average);
      r["minimum"] = JsonNumber(row.minimum);
      r["maximum"] = JsonNumber(row.maximum);
    }
    r["unit"] = row.unit;
    if (row.limit.empty()) {
      r["limit"] = nullptr;
    } else {
      nlohmann::json limit;
      limit["text"] = row.limit;
      if (row.low) limit["min"] = *row.low;
      if (row.high) limit["max"] = *row.high;
      limit["unit"] = row.unit;
      r["limit"] = limit;
    }
    r["verdict"] = row.verdict == Verdict::kNone ? nlohmann::json(nullptr) : nlohmann::json(VerdictText(row.verdict));
    rows.push_back(r);
  }
  out["results"] = rows;
  if (!report.series.empty()) {
    nlohmann::json series = nlohmann::json::array();
    for (const auto& line : report.series) {
      nlohmann::json point;
      for (std::size_t c = 0; c < line.size() && c < report.seriesColumns.size(); ++c) {
        point[report.seriesColumns[c]] = JsonNumber(line[c]);
      }
      series.push_back(point);
    }
    out["series"] = series;
  }
  if (report.perPacket) {
    nlohmann::json packets = nlohmann::json::array();
    std::size_t count = 0;
    for (const PacketColumn& c : report.packetColumns) count = std::max(count, c.values.size());
    for (std::size_t k = 0; k < count; ++k) {
      nlohmann::json packet;
      packet["packet"] = k;
      for (const PacketColumn& c : report.packetColumns) {
        packet[c.measurement] = k < c.values.size() ? JsonNumber(c.values[k]) : nlohmann::json(nullptr);
      }
      packets.push_back(packet);
    }
    out["packets"] = packets;
  }
  const Verdict overall = report.Overall();
  out["verdict"] = overall == Verdict::kNone ? nlohmann::json(nullptr) : nlohmann::json(VerdictText(overall));
  return out;
}

void PrintJson(const Report& report) { std::cout << ReportJson(report).dump(2) << "\n"; }

void PrintSweepJson(const std::string& command, const std::string& title, const std::vector<Report>& points) {
  nlohmann::json out;
  out["command"] = command;
  out["title"] = title;
  nlohmann::json list = nlohmann::json::array();
  for (const Report& point : points) list.push_back(ReportJson(point));
  out["points"] = list;
  const Verdict overall = SweepOverall(points);
  out["verdict"] = overall == Verdict::kNone ? nlohmann::json(nullptr) : nlohmann::json(VerdictText(overall));
  std::cout << out.dump(2) << "\n";
}

std::string AppendLog(const Report& report, const std::string& path) {
  std::vector<std::string> header{"time", "command", "dut_id", "station", "operator", "library_version",
                                  "tester_version"};
  std::vector<std::string> fixed{LocalTimeIso8601(), report.command, report.identity.dutId, report.identity.station,
                                 report.identity.operatorName, report.libraryVersion, report.testerVersion};
  for (const auto& [key, value] : report.settings) {
    header.push_back(key);
    fixed.push_back(value);
  }
  for (const Row& row : report.rows) {
    const std::string key = row.measurement.empty() ? row.label : row.measurement;
    if (row.finding) {
      header.push_back(key);
      fixed.push_back(row.text);
    } else {
      for (const char* part : {"_avg", "_min", "_max"}) header.push_back(key + part);
      fixed.push_back(Number(row.average, 4));
      fixed.push_back(Number(row.minimum, 4));
      fixed.push_back(Number(row.maximum, 4));
    }
    header.push_back(key + "_verdict");
    fixed.push_back(VerdictText(row.verdict));
  }
  std::vector<std::vector<std::string>> lines;
  if (report.logSeries) {
    for (const std::string& c : report.seriesColumns) header.push_back(c);
    for (const auto& point : report.series) {
      std::vector<std::string> line = fixed;
      for (double v : point) line.push_back(SeriesNumber(v, 4));
      lines.push_back(line);
    }
  } else {
    lines.push_back(fixed);
  }
  header.push_back("verdict");
  const Verdict overall = report.Overall();
  for (auto& line : lines) line.push_back(overall == Verdict::kNone ? "" : VerdictText(overall));
  const std::string headerLine = Join(header);

  // The first file of the name's family that is new or holds these columns.
  const fs::path wanted(path);
  fs::path target = wanted;
  for (int n = 2; ; ++n) {
    const std::string existing = FirstLine(target);
    if (existing.empty() || existing == headerLine) break;
    if (n > 999) throw ToolError("log " + path + ": no free file name beside it");
    target = wanted.parent_path() / (wanted.stem().string() + "-" + std::to_string(n) + wanted.extension().string());
  }
  if (target != wanted) {
    std::fprintf(stderr, "zr6050ext: warning: %s holds other columns (another command or an older layout); "
                         "this run is logged to %s\n", path.c_str(), target.string().c_str());
  }
  std::string content;
  {
    std::ifstream in(target, std::ios::binary);
    if (in) {
      std::ostringstream all;
      all << in.rdbuf();
      content = all.str();
    }
  }
  if (content.empty()) content = headerLine + "\n";
  if (content.back() != '\n') content += '\n';
  for (const auto& line : lines) content += Join(line) + "\n";
  WriteWhole(target.string(), content);
  return target.string();
}

}  // namespace zrcli
