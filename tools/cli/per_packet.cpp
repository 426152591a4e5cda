#include "per_packet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output_files.h"
#include "result_reading.h"
#include "zr6050ext/zr6050ext.h"

namespace zrcli {
namespace {

// One packet's number: a vector of one element, or an integer (flags and
// counts). NaN when the packet has neither (a vector of several values).
bool PacketValue(const char* name, int index, double& value) {
  const std::vector<double> v = Vector(name, index);
  if (v.size() == 1) {
    value = v.front();
    return true;
  }
  if (!v.empty()) return false;
  int flag = 0;
  if (ZR6050EXT_GetIntMeasurement(name, &flag, index) == 0) {
    value = flag;
    return true;
  }
  value = std::nan("");
  return true;
}

std::string CsvNumber(double value) {
  if (!std::isfinite(value)) return "";
  char text[48];
  std::snprintf(text, sizeof text, "%.4f", value);
  return text;
}

std::string Setting(const Report& report, const std::string& key) {
  for (const auto& [k, v] : report.settings) {
    if (k == key) return v;
  }
  return "";
}

}  // namespace

void ReadPacketFigures(Report& report, std::size_t firstRow, int packets) {
  for (std::size_t r = firstRow; r < report.rows.size(); ++r) {
    const Row& row = report.rows[r];
    if (row.finding || row.measurement.empty()) continue;
    const auto known = std::find_if(report.packetColumns.begin(), report.packetColumns.end(),
                                    [&](const PacketColumn& c) { return c.measurement == row.measurement; });
    if (known != report.packetColumns.end()) continue;
    const int sets = ResultSets(row.measurement.c_str());
    if (sets != packets) continue;
    PacketColumn column{row.measurement, row.unit, {}};
    bool scalar = true;
    for (int i = 0; i < sets && scalar; ++i) {
      double value = 0.0;
      scalar = PacketValue(row.measurement.c_str(), i, value);
      column.values.push_back(value + row.shift);
    }
    if (scalar) report.packetColumns.push_back(column);
  }
}

void WritePacketCsv(const std::string& path, const std::vector<const Report*>& points) {
  static const char* const kPointSettings[] = {"standard", "rate", "freq_mhz", "level_dbm"};
  std::vector<std::string> names;
  for (const Report* point : points) {
    for (const PacketColumn& c : point->packetColumns) {
      if (std::find(names.begin(), names.end(), c.measurement) == names.end()) names.push_back(c.measurement);
    }
  }
  std::string content = "point";
  for (const char* key : kPointSettings) content += std::string(",") + key;
  content += ",packet";
  for (const std::string& n : names) content += "," + n;
  content += "\n";
  for (std::size_t p = 0; p < points.size(); ++p) {
    const Report& point = *points[p];
    std::size_t packets = 0;
    for (const PacketColumn& c : point.packetColumns) packets = std::max(packets, c.values.size());
    for (std::size_t k = 0; k < packets; ++k) {
      std::string line = std::to_string(p + 1);
      for (const char* key : kPointSettings) line += "," + Setting(point, key);
      line += "," + std::to_string(k);
      for (const std::string& n : names) {
        const auto c = std::find_if(point.packetColumns.begin(), point.packetColumns.end(),
                                    [&](const PacketColumn& col) { return col.measurement == n; });
        line += ",";
        if (c != point.packetColumns.end() && k < c->values.size()) line += CsvNumber(c->values[k]);
      }
      content += line + "\n";
    }
  }
  WriteWhole(path, content);
}

}  // namespace zrcli
