// Path loss between the DUT and the tester's port (cables, fixtures,
// attenuators), as a station compensates it: a fixed --loss-db and a loss
// table of frequency against loss, interpolated at the carrier. The analyser
// reads the DUT's level as the port's level plus the loss; the generator
// sends the level wanted at the DUT plus the loss.
#ifndef ZR6050EXT_TOOLS_CLI_PATH_LOSS_H
#define ZR6050EXT_TOOLS_CLI_PATH_LOSS_H

#include <string>
#include <utility>
#include <vector>

namespace zrcli {

struct LossOptions {
  double lossDb = 0.0;    // --loss-db
  std::string tableFile;  // --loss-table
};

// The loss table: one "FREQ_MHZ LOSS_DB" pair a line (blank, comma or tab
// separated; '#' starts a comment), frequencies rising. Throws ToolError
// "FILE:LINE: reason" for a line it cannot read.
std::vector<std::pair<double, double>> ReadLossTable(const std::string& file);

// Loss at a frequency: linear between the table's points, the end value
// beyond its ends. An empty table gives 0.
double LossAt(const std::vector<std::pair<double, double>>& table, double freqMHz);

// The total loss the options give at a frequency, dB (the table's and the
// fixed loss added), checked: -10 to 60 dB.
double PathLossDb(const LossOptions& options, double freqMHz);

}  // namespace zrcli

#endif
