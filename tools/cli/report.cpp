#include "report.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "tool_error.h"

namespace zrcli {
namespace {

std::string Number(double value, int decimals = 2) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) quoted += (c == '"') ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &now);
#else
  gmtime_r(&now, &utc);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

nlohmann::json JsonNumber(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

}  // namespace

Verdict AtMost(double value, double limit) { return value <= limit ? Verdict::kPass : Verdict::kFail; }
Verdict AtLeast(double value, double limit) { return value >= limit ? Verdict::kPass : Verdict::kFail; }
Verdict Within(double value, double target, double tolerance) {
  return std::fabs(value - target) <= tolerance ? Verdict::kPass : Verdict::kFail;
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

void PrintTable(const Report& report) {
  std::printf("%s\n\n", report.title.c_str());
  if (!report.series.empty()) {
    for (const std::string& column : report.seriesColumns) std::printf("%14s", column.c_str());
    std::printf("\n");
    for (const auto& line : report.series) {
      for (double v : line) std::printf("%14s", Number(v).c_str());
      std::printf("\n");
    }
    std::printf("\n");
  }
  if (!report.rows.empty()) {
    std::printf("%-26s %10s %10s %10s  %-5s %-16s %s\n", "Result", "Average", "Minimum", "Maximum",
                "Unit", "Limit", "Verdict");
    for (const Row& row : report.rows) {
      std::printf("%-26s %10s %10s %10s  %-5s %-16s %s\n", row.label.c_str(), Number(row.average).c_str(),
                  Number(row.minimum).c_str(), Number(row.maximum).c_str(), row.unit.c_str(),
                  row.limit.c_str(), VerdictText(row.verdict));
    }
  }
  const Verdict overall = report.Overall();
  std::printf("\nOverall: %s\n", overall == Verdict::kNone ? "no limits applied" : VerdictText(overall));
}

void PrintJson(const Report& report) {
  nlohmann::json out;
  out["command"] = report.command;
  out["title"] = report.title;
  nlohmann::json settings = nlohmann::json::object();
  for (const auto& [key, value] : report.settings) settings[key] = value;
  out["settings"] = settings;
  nlohmann::json rows = nlohmann::json::array();
  for (const Row& row : report.rows) {
    nlohmann::json r;
    r["label"] = row.label;
    r["measurement"] = row.measurement;
    r["average"] = JsonNumber(row.average);
    r["minimum"] = JsonNumber(row.minimum);
    r["maximum"] = JsonNumber(row.maximum);
    r["unit"] = row.unit;
    r["limit"] = row.limit;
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
  const Verdict overall = report.Overall();
  out["verdict"] = overall == Verdict::kNone ? nlohmann::json(nullptr) : nlohmann::json(VerdictText(overall));
  std::cout << out.dump(2) << "\n";
}

void AppendLog(const Report& report, const std::string& path) {
  std::vector<std::string> header{"time_utc", "command"};
  std::vector<std::string> values{UtcNow(), report.command};
  for (const auto& [key, value] : report.settings) {
    header.push_back(key);
    values.push_back(value);
  }
  for (const Row& row : report.rows) {
    const std::string key = row.measurement.empty() ? row.label : row.measurement;
    header.push_back(key + "_avg");
    values.push_back(Number(row.average, 4));
    header.push_back(key + "_min");
    values.push_back(Number(row.minimum, 4));
    header.push_back(key + "_max");
    values.push_back(Number(row.maximum, 4));
    if (row.verdict != Verdict::kNone) {
      header.push_back(key + "_verdict");
      values.push_back(VerdictText(row.verdict));
    }
  }
  header.push_back("verdict");
  const Verdict overall = report.Overall();
  values.push_back(overall == Verdict::kNone ? "" : VerdictText(overall));

  auto join = [](const std::vector<std::string>& fields) {
    std::string line;
    // Appended piecewise: GCC 12 at -O3 warns falsely (-Wrestrict) on the
    // inlined operator+ of a literal and a temporary string.
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (i) line += ',';
      line += CsvField(fields[i]);
    }
    return line;
  };
  const std::string headerLine = join(header);

  std::string existing;
  {
    std::ifstream in(path);
    if (in) std::getline(in, existing);
  }
  if (!existing.empty() && existing != headerLine) {
    throw ToolError("log " + path + " holds rows of other columns (another command or other settings); "
                    "log this run to another file");
  }
  std::ofstream out(path, std::ios::app);
  if (!out) throw ToolError("cannot write the log " + path);
  if (existing.empty()) out << headerLine << "\n";
  out << join(values) << "\n";
  if (!out) throw ToolError("cannot write the log " + path);
}

}  // namespace zrcli
