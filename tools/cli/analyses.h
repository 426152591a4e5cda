// The analyses a command runs on captured packets, each read back right after
// it ran (an analysis of a plain capture empties the results of the one
// before), turned into report rows and plot panels.
#ifndef ZR6050EXT_TOOLS_CLI_ANALYSES_H
#define ZR6050EXT_TOOLS_CLI_ANALYSES_H

#include <string>
#include <vector>

#include "plot.h"
#include "report.h"
#include "session.h"
#include "standards.h"

namespace zrcli {

struct Limits {
  double expectDbm = 0.0;   // power the DUT should transmit
  double powerTolDb = 1.0;  // accepted deviation from it
  // The station named the rate: the packets must carry it. Otherwise
  // (play without --rate) they are judged by the rate they carry.
  bool rateGiven = true;
  // Path loss between the DUT and the port, dB: added to the levels the
  // analyser reads, so the rows give the DUT's own level.
  double lossDb = 0.0;
  // The payload pattern of the DUT's Bluetooth packets ("11110000",
  // "10101010", "prbs9"); empty when unknown (a recording): the frequency
  // deviations, each defined on its own pattern, are then not judged.
  std::string btPattern;
};

// Names accepted by --analyses, and the analyses of "auto" for a signal
// (with the modulation analyses when the DUT sends packets of it).
const std::vector<std::string>& AnalysisNames();
std::vector<std::string> DefaultAnalyses(const Signal& signal, bool modulated);
// Splits a comma-separated list; "auto" gives DefaultAnalyses. Throws
// ToolError for an unknown name.
std::vector<std::string> ParseAnalyses(const std::string& list, const Signal& signal, bool modulated);

// Runs one analysis on the current capture and adds its rows and panels.
void RunAnalysis(const Session& session, const std::string& analysis, const Signal& signal,
                 const Limits& limits, Report& report, std::vector<Panel>& panels);

}  // namespace zrcli

#endif
