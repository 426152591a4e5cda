// Each packet's figures (--per-packet), so a failing packet can be found
// rather than averaged away: read right after each analysis, shown in the
// JSON and written to a CSV of one row per packet.
#ifndef ZR6050EXT_TOOLS_CLI_PER_PACKET_H
#define ZR6050EXT_TOOLS_CLI_PER_PACKET_H

#include <cstddef>
#include <string>
#include <vector>

#include "report.h"

namespace zrcli {

// Adds to report.packetColumns the per-packet values of the rows from
// `firstRow` on whose measurement the library filed one number for each of
// the `packets` captured (levels with the row's path loss added). Figures
// filed once per capture (the mask's, on the averaged spectrum), vectors
// (spectra) and figures the tool derives itself have no per-packet column:
// a value could not be told apart from its packet.
void ReadPacketFigures(Report& report, std::size_t firstRow, int packets);

// Writes the CSV (header: point, the point's channel settings, packet, one
// column per measurement name) whole, replacing the file. `points` are the
// reports of a run's points in order, one for a run without a sweep.
void WritePacketCsv(const std::string& path, const std::vector<const Report*>& points);

}  // namespace zrcli

#endif
