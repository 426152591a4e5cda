// Reading the library's filed results back into report rows: counts of
// result sets, averaged figures, vectors and the last packet's scalars.
#ifndef ZR6050EXT_TOOLS_CLI_RESULT_READING_H
#define ZR6050EXT_TOOLS_CLI_RESULT_READING_H

#include <optional>
#include <string>
#include <vector>

#include "report.h"

namespace zrcli {

// Result sets filed under a name (one per packet analysed); 0 when none.
int ResultSets(const char* name);

// Average, minimum and maximum over the packets, as the library averages
// them (dB values in the linear domain). The row is there whatever the DUT
// did, NaN when the analysis filed nothing, so a command's rows (and its log
// columns) are always the same.
Row Averaged(const char* name, const std::string& label, const std::string& unit);

// The vector of result set `index`; empty when there is none.
std::vector<double> Vector(const char* name, int index);

// The last packet's integer or first vector element.
std::optional<int> LastInt(const char* name);
std::optional<double> LastScalar(const char* name);

// Whether the analyser found packets: a code of the instrument's own
// refusal (no preamble found, SNR far too low) is a finding about the DUT,
// a FAIL row with the analyser's reason; any other code is left to the
// caller (Session::Check). Returns false when the analyser refused.
bool PacketsFound(int code, const std::string& label, const std::string& measurement, Report& report);

// Packets whose PSDU fails its CRC-32 (psduCrcFail), judged: none may.
Row BadFcsRow();

// A row of one value.
Row Single(const std::string& label, const std::string& name, double value, const std::string& unit);

}  // namespace zrcli

#endif
