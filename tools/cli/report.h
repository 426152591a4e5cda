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
  std::optional<double> low, high;  // its bounds, in the row's unit
  Verdict verdict = Verdict::kNone;
  // A finding rather than a figure ("within limits", "54 Mbit/s", "none
  // found: ..."): shown in place of the figures and logged in one column.
  // Whether a row is a finding is fixed by the code that makes it, so a
  // command's log columns do not depend on what the DUT did.
  bool finding = false;
  std::string text;
  // Added to each packet's value the library filed (the path loss of a
  // level read at the port), as it was added to the figures above.
  double shift = 0.0;
};

// One measurement's value in each packet, in capture order (--per-packet).
struct PacketColumn {
  std::string measurement;
  std::string unit;
  std::vector<double> values;
};

// A row of figures; NaN figures (the analysis gave none) show as "not
// measured".
Row Figures(const std::string& label, const std::string& measurement, double average, double minimum, double maximum,
            const std::string& unit);
// A row that reports a finding in words.
Row Finding(const std::string& label, const std::string& measurement, const std::string& text);

// Judges a value against an upper limit (value <= limit passes), a lower
// limit, or a band around a target. A NaN value fails: what was not
// measured was not shown to keep the limit.
Verdict AtMost(double value, double limit);
Verdict AtLeast(double value, double limit);
Verdict Within(double value, double target, double tolerance);

// Sets the row's limit (text and bounds) and judges its average against it.
void JudgeAtMost(Row& row, double limit, int decimals = 1);
void JudgeWithin(Row& row, double target, double tolerance, int decimals = 1);
// Every packet must keep |value| <= limit: judged on the minimum and maximum.
void JudgeMagnitude(Row& row, double limit, int decimals = 0);

// Who and what ran: logged in every row.
struct Station {
  std::string dutId, station, operatorName;
};

struct Report {
  std::string command;
  Station identity;
  std::string libraryVersion, testerVersion;
  std::string title;  // one line describing the run
  std::vector<std::pair<std::string, std::string>> settings;
  std::vector<Row> rows;
  // Extra tables (the PER sweep's levels): column names and rows of values.
  std::vector<std::string> seriesColumns;
  std::vector<std::vector<double>> series;
  // Set when the rows of the series table are what the log holds (one log
  // row per series row, the settings and results repeated).
  bool logSeries = false;
  // Each packet's figures, when the run asked for them.
  bool perPacket = false;
  std::vector<PacketColumn> packetColumns;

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
// A sweep: one row group per point under a title of its own, then one
// overall verdict, FAIL when any point fails; in JSON the points' reports
// under "points".
void PrintSweepTable(const std::string& title, const std::vector<Report>& points);
void PrintSweepJson(const std::string& command, const std::string& title, const std::vector<Report>& points);
Verdict SweepOverall(const std::vector<Report>& points);
// Appends one row (time, station, versions, settings, every result,
// verdict) to a CSV file and writes the header first when the file is new or
// empty. The file is rewritten under a temporary name and renamed, so it is
// whole at every moment. A file whose header names other columns is left
// alone: the row goes to the first NAME-2.csv, NAME-3.csv ... beside it that
// is new or has the same columns, with a warning on standard error. Returns
// the file written; throws ToolError when no file can be written.
std::string AppendLog(const Report& report, const std::string& path);

// The current time in ISO 8601 with the zone offset, 2026-12-13T21:04:05+01:00.
std::string LocalTimeIso8601();

}  // namespace zrcli

#endif
