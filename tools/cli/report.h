// What a command found: rows of averaged results beside their limits, the
// settings that produced them, and the overall verdict; printed as a table,
// as JSON, or appended to a CSV log.
#ifndef ZR6050EXT_TOOLS_CLI_REPORT_H
#define ZR6050EXT_TOOLS_CLI_REPORT_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zrcli {

enum class Verdict { kNone, kPass, kFail };

struct Row {
  std::string label;        // what a reader looks for: "Power", "EVM", ...
  std::string measurement;  // the library's measurement name it was read from
  double average = 0.0;
  double minimum = 0.0;
  double maximum = 0.0;
  std::string unit;
  std::string limit;        // the limit as text, empty when none applies
  Verdict verdict = Verdict::kNone;
};

// Judges a value against an upper limit (value <= limit passes), a lower
// limit, or a band around a target.
Verdict AtMost(double value, double limit);
Verdict AtLeast(double value, double limit);
Verdict Within(double value, double target, double tolerance);

struct Report {
  std::string command;
  std::string title;  // one line describing the run
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<Row> rows;
  // Extra tables (the PER sweep's levels): column names and rows of values.
  std::vector<std::string> seriesColumns;
  std::vector<std::vector<double>> series;

  void Set(const std::string& key, const std::string& value) { settings.emplace_back(key, value); }
  void Set(const std::string& key, double value);
  // PASS when every judged row passes, FAIL when one fails, NONE when no row
  // is judged.
  Verdict Overall() const;
};

const char* VerdictText(Verdict verdict);
// A number with a fixed count of decimals, for tables and titles.
std::string Fixed(double value, int decimals = 1);

void PrintTable(const Report& report);
void PrintJson(const Report& report);
// Appends one row (time, settings, every result, verdict) to a CSV file and
// writes the header first when the file is new or empty. Throws ToolError
// when the file cannot be written or its header names other columns.
void AppendLog(const Report& report, const std::string& path);

}  // namespace zrcli

#endif
