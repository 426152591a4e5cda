// Limit files (--limits FILE): a station's own limits per standard and rate
// (tighter production limits, margins), replacing the built-in IEEE and
// Bluetooth ones for the measurements they name.
//
// One limit a line, fields separated by blanks:
//   STANDARD RATE MEASUREMENT MIN MAX [avg|each]
// STANDARD is 11a, 11b, 11g or bt; RATE a rate of it in Mbit/s or * for
// every rate (a line for the rate wins over *); MEASUREMENT a name of
// `zr6050ext names` or MASK_WORST_MARGIN_DB; MIN and MAX in the row's unit,
// - for no bound; avg (the default) judges the average, each every packet
// (the minimum and the maximum). # starts a comment.
#ifndef ZR6050EXT_TOOLS_CLI_LIMIT_FILE_H
#define ZR6050EXT_TOOLS_CLI_LIMIT_FILE_H

#include <optional>
#include <string>
#include <vector>

#include "report.h"
#include "standards.h"

namespace zrcli {

struct FileLimit {
  std::string standard;
  double rateMbps = 0.0;  // 0: every rate
  std::string measurement;
  std::optional<double> low, high;
  bool eachPacket = false;
  int line = 0;
};

// Reads and checks the file; throws ToolError "FILE:LINE: what is wrong"
// or "--limits: reading FILE: REASON".
std::vector<FileLimit> ReadLimitFile(const std::string& file);

// Replaces the limit and verdict of every row a limit of the signal's
// standard and rate names.
void ApplyFileLimits(const std::vector<FileLimit>& limits, const Signal& signal, Report& report);

}  // namespace zrcli

#endif
