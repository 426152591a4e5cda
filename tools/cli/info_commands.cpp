// names and version.
#include <algorithm>
#include <cstdio>
#include <vector>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "commands.h"
#include "measurement_catalogue.h"
#include "session.h"
#include "tool_error.h"
#include "zr6050ext/zr6050ext.h"

namespace zrcli {

int RunNames(const std::string& analysis, bool json) {
  std::vector<const NameEntry*> chosen;
  for (const NameEntry& e : MeasurementCatalogue()) {
    if (analysis.empty() || analysis == e.analysis) chosen.push_back(&e);
  }
  if (chosen.empty()) {
    std::vector<std::string> analyses;
    for (const NameEntry& e : MeasurementCatalogue()) {
      if (std::find(analyses.begin(), analyses.end(), e.analysis) == analyses.end()) analyses.push_back(e.analysis);
    }
    std::string all;
    for (const std::string& a : analyses) all += (all.empty() ? "" : ", ") + a;
    throw ToolError("unknown analysis '" + analysis + "' (" + all + ")");
  }
  if (json) {
    nlohmann::json list = nlohmann::json::array();
    for (const NameEntry* e : chosen) {
      list.push_back({{"analysis", e->analysis}, {"name", e->name}, {"kind", e->kind}, {"unit", e->unit}});
    }
    std::cout << list.dump(2) << "\n";
    return kExitPass;
  }
  std::printf("%-10s %-28s %-8s %s\n", "Analysis", "Measurement", "Kind", "Unit");
  for (const NameEntry* e : chosen) std::printf("%-10s %-28s %-8s %s\n", e->analysis, e->name, e->kind, e->unit);
  return kExitPass;
}

int RunVersion(bool json) {
  Session session;
  char version[512];
  session.Check(ZR6050EXT_GetVersion(version, static_cast<int>(sizeof version)), "reading the version");
  std::string text = version;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (json) {
    nlohmann::json out;
    out["version"] = text;
    std::cout << out.dump(2) << "\n";
  } else {
    std::printf("%s\n", text.c_str());
  }
  return kExitPass;
}

}  // namespace zrcli
