#include "limit_file.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "measurement_catalogue.h"
#include "output_files.h"
#include "tool_error.h"

namespace zrcli {
namespace {

// Figures the tool derives itself from the library's results.
constexpr const char* kOwnNames[] = {"MASK_WORST_MARGIN_DB", "MASK_WORST_MARGIN_OFFSET_MHZ"};

bool KnownName(const std::string& name) {
  for (const NameEntry& e : MeasurementCatalogue()) {
    if (name == e.name) return true;
  }
  for (const char* own : kOwnNames) {
    if (name == own) return true;
  }
  return false;
}

std::optional<double> Bound(const std::string& text, const std::string& where, const char* which) {
  if (text == "-") return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) {
    throw ToolError(where + ": " + which + " '" + text + "' is not a number (write - for no bound)");
  }
  return value;
}

FileLimit ParseLine(const std::string& text, const std::string& where) {
  static const char* const kUsage = "write STANDARD RATE MEASUREMENT MIN MAX [avg|each], e.g. 11g 54 evmAll - -28";
  std::istringstream fields(text);
  std::string standard, rate, name, low, high, mode, extra;
  if (!(fields >> standard >> rate >> name >> low >> high)) throw ToolError(where + ": " + kUsage);
  fields >> mode;
  if (fields >> extra) throw ToolError(where + ": " + kUsage);
  if (standard != "11a" && standard != "11b" && standard != "11g" && standard != "bt") {
    throw ToolError(where + ": unknown standard '" + standard + "' (11a, 11b, 11g, bt)");
  }
  FileLimit limit;
  limit.standard = standard;
  if (rate != "*") {
    char* end = nullptr;
    limit.rateMbps = std::strtod(rate.c_str(), &end);
    if (end == rate.c_str() || *end != '\0' || !(limit.rateMbps > 0.0)) {
      throw ToolError(where + ": rate '" + rate + "' is not a rate in Mbit/s or *");
    }
    try {
      ResolveSignal(standard, limit.rateMbps, -1, -1, 0.0);
    } catch (const ToolError& e) {
      throw ToolError(where + ": " + e.what());
    }
  }
  if (!KnownName(name)) {
    throw ToolError(where + ": unknown measurement '" + name + "' (see zr6050ext names)");
  }
  limit.measurement = name;
  limit.low = Bound(low, where, "MIN");
  limit.high = Bound(high, where, "MAX");
  if (!limit.low && !limit.high) throw ToolError(where + ": give MIN, MAX or both");
  if (limit.low && limit.high && *limit.low > *limit.high) {
    throw ToolError(where + ": MIN " + low + " is above MAX " + high);
  }
  if (!mode.empty() && mode != "avg" && mode != "each") {
    throw ToolError(where + ": judge '" + mode + "' is neither avg nor each");
  }
  limit.eachPacket = mode == "each";
  return limit;
}

std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

std::vector<FileLimit> ReadLimitFile(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw ToolError("--limits: reading " + file + ": " + SystemReason(errno));
  std::vector<FileLimit> limits;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = file + ":" + std::to_string(number);
    FileLimit limit = ParseLine(line, where);
    limit.line = number;
    for (const FileLimit& earlier : limits) {
      if (earlier.standard == limit.standard && earlier.rateMbps == limit.rateMbps &&
          earlier.measurement == limit.measurement) {
        throw ToolError(where + ": " + limit.measurement + " is limited on line " + std::to_string(earlier.line) +
                        " already");
      }
    }
    limits.push_back(limit);
  }
  if (limits.empty()) throw ToolError("--limits " + file + ": no STANDARD RATE MEASUREMENT MIN MAX line");
  return limits;
}

void ApplyFileLimits(const std::vector<FileLimit>& limits, const Signal& signal, Report& report) {
  for (Row& row : report.rows) {
    if (row.finding || row.measurement.empty()) continue;
    const FileLimit* chosen = nullptr;
    for (const FileLimit& limit : limits) {
      if (limit.standard != signal.standard || limit.measurement != row.measurement) continue;
      if (limit.rateMbps == signal.rateMbps) chosen = &limit;
      if (limit.rateMbps == 0.0 && chosen == nullptr) chosen = &limit;
    }
    if (chosen == nullptr) continue;
    row.low = chosen->low;
    row.high = chosen->high;
    const std::string each = chosen->eachPacket ? " each" : "";
    if (chosen->low && chosen->high) {
      row.limit = Shown(*chosen->low) + " to " + Shown(*chosen->high) + each;
    } else {
      row.limit = (chosen->low ? ">= " + Shown(*chosen->low) : "<= " + Shown(*chosen->high)) + each;
    }
    // What was not measured was not shown to keep the limit (NaN fails).
    const double lowest = chosen->eachPacket ? row.minimum : row.average;
    const double highest = chosen->eachPacket ? row.maximum : row.average;
    const bool kept = (!chosen->low || lowest >= *chosen->low) && (!chosen->high || highest <= *chosen->high) &&
                      !std::isnan(lowest) && !std::isnan(highest);
    row.verdict = kept ? Verdict::kPass : Verdict::kFail;
  }
}

}  // namespace zrcli
