#include "result_reading.h"

#include <cmath>

#include "session.h"
#include "zr6050ext/zr6050ext.h"

namespace zrcli {

int ResultSets(const char* name) {
  int count = 0;
  if (ZR6050EXT_GetNumberOfResultSet(name, &count) != 0) return 0;
  return count;
}

Row Averaged(const char* name, const std::string& label, const std::string& unit) {
  Row row = Figures(label, name, std::nan(""), std::nan(""), std::nan(""), unit);
  if (ResultSets(name) < 1) return row;
  if (ZR6050EXT_GetDoubleMeasurements(name, &row.average, &row.minimum, &row.maximum) != 0) {
    row.average = row.minimum = row.maximum = std::nan("");
  }
  return row;
}

std::vector<double> Vector(const char* name, int index) {
  int size = 0;
  if (ZR6050EXT_GetNumberOfMeasurementElements(name, index, &size) != 0 || size < 1) return {};
  std::vector<double> values(static_cast<std::size_t>(size));
  int got = 0;
  if (ZR6050EXT_GetVectorMeasurement(name, values.data(), size, &got, index) != 0) return {};
  values.resize(static_cast<std::size_t>(got));
  return values;
}

std::optional<int> LastInt(const char* name) {
  const int sets = ResultSets(name);
  int value = 0;
  if (sets < 1 || ZR6050EXT_GetIntMeasurement(name, &value, sets - 1) != 0) return std::nullopt;
  return value;
}

std::optional<double> LastScalar(const char* name) {
  const int sets = ResultSets(name);
  if (sets < 1) return std::nullopt;
  const std::vector<double> v = Vector(name, sets - 1);
  if (v.empty()) return std::nullopt;
  return v.front();
}

Row Single(const std::string& label, const std::string& name, double value, const std::string& unit) {
  Row row;
  row.label = label;
  row.measurement = name;
  row.average = row.minimum = row.maximum = value;
  row.unit = unit;
  return row;
}

bool PacketsFound(int code, const std::string& label, const std::string& measurement, Report& report) {
  const bool refused = code >= ZR6050EXT_ERR_INSTRUMENT && code < ZR6050EXT_ERR_EXTENSION;
  // The analyser's reason, without the library's call count after it.
  std::string reason = refused ? OneLine(ZR6050EXT_GetLastErr()) : std::string();
  reason = reason.substr(0, reason.find("; Number of analysis"));
  Row row = Finding(label, measurement, refused ? "none: " + reason : "all");
  row.limit = "every packet";
  row.verdict = refused ? Verdict::kFail : Verdict::kPass;
  report.rows.push_back(row);
  return !refused;
}

Row BadFcsRow() {
  const int packets = ResultSets("psduCrcFail");
  int badFcs = 0;
  for (int i = 0; i < packets; ++i) {
    int fail = 0;
    if (ZR6050EXT_GetIntMeasurement("psduCrcFail", &fail, i) == 0 && fail != 0) ++badFcs;
  }
  Row fcs = Single("Packets with a bad FCS", "psduCrcFail", packets > 0 ? badFcs : std::nan(""), "");
  JudgeAtMost(fcs, 0.0, 0);
  return fcs;
}

}  // namespace zrcli
