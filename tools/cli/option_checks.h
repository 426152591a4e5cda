// Every setting checked before the run, in the user's words: the option's
// own name, the value as given and its unit ("--cfo-khz 1e+09 is outside
// -1000 to 1000 kHz"), never the library's internal name of the figure or a
// value derived from it.
#ifndef ZR6050EXT_TOOLS_CLI_OPTION_CHECKS_H
#define ZR6050EXT_TOOLS_CLI_OPTION_CHECKS_H

#include <string>

#include "commands.h"

namespace zrcli {

// Throws ToolError "OPTION VALUE is outside MIN to MAX UNIT".
void CheckRange(const std::string& option, double value, double min, double max, const std::string& unit);

// The ranges of the options of measure, play, multi and capture (the DUT's
// included), of per and of waveform.
void CheckMeasureOptions(const MeasureOptions& options);
void CheckPerOptions(const PerOptions& options);
void CheckWaveformOptions(const WaveformOptions& options);

}  // namespace zrcli

#endif
