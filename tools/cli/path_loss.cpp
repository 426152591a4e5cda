#include "path_loss.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "option_checks.h"
#include "output_files.h"
#include "tool_error.h"

namespace zrcli {

std::vector<std::pair<double, double>> ReadLossTable(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw ToolError("--loss-table: reading " + file + ": " + SystemReason(errno));
  std::vector<std::pair<double, double>> table;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    for (char& c : line) {
      if (c == ',' || c == '\t' || c == ';' || c == '\r') c = ' ';
    }
    std::istringstream fields(line);
    double freq = 0.0, loss = 0.0;
    std::string extra;
    if (!(fields >> freq)) {
      if (line.find_first_not_of(' ') == std::string::npos) continue;  // blank or comment
      throw ToolError(file + ":" + std::to_string(number) + ": write FREQ_MHZ LOSS_DB, e.g. 2412 1.8");
    }
    if (!(fields >> loss) || (fields >> extra)) {
      throw ToolError(file + ":" + std::to_string(number) + ": write FREQ_MHZ LOSS_DB, e.g. 2412 1.8");
    }
    if (!std::isfinite(freq) || !std::isfinite(loss) || freq <= 0.0) {
      throw ToolError(file + ":" + std::to_string(number) + ": frequency and loss must be finite numbers");
    }
    if (!table.empty() && freq <= table.back().first) {
      throw ToolError(file + ":" + std::to_string(number) + ": frequencies must rise from line to line");
    }
    table.emplace_back(freq, loss);
  }
  if (table.empty()) throw ToolError("--loss-table " + file + ": no FREQ_MHZ LOSS_DB line");
  return table;
}

double LossAt(const std::vector<std::pair<double, double>>& table, double freqMHz) {
  if (table.empty()) return 0.0;
  if (freqMHz <= table.front().first) return table.front().second;
  if (freqMHz >= table.back().first) return table.back().second;
  for (std::size_t i = 1; i < table.size(); ++i) {
    const auto [f1, l1] = table[i];
    if (freqMHz <= f1) {
      const auto [f0, l0] = table[i - 1];
      return l0 + (l1 - l0) * (freqMHz - f0) / (f1 - f0);
    }
  }
  return table.back().second;
}

double PathLossDb(const LossOptions& options, double freqMHz) {
  CheckRange("--loss-db", options.lossDb, -10.0, 60.0, "dB");
  double loss = options.lossDb;
  if (!options.tableFile.empty()) loss += LossAt(ReadLossTable(options.tableFile), freqMHz);
  CheckRange("the path loss at the carrier (--loss-db and --loss-table)", loss, -10.0, 60.0, "dB");
  return loss;
}

}  // namespace zrcli
