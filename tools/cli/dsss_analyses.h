// The 802.11b DSSS/CCK analyses of a command: modulation accuracy and the
// power-on and power-off ramps, judged with the limits of IEEE 802.11-2016
// clause 16 (HR/DSSS PHY).
#ifndef ZR6050EXT_TOOLS_CLI_DSSS_ANALYSES_H
#define ZR6050EXT_TOOLS_CLI_DSSS_ANALYSES_H

#include "analyses.h"

namespace zrcli {

void DsssModulationAnalysis(const Session& session, const Signal& requested, const Limits& limits, Report& report);
void DsssRampAnalysis(const Session& session, Report& report);

}  // namespace zrcli

#endif
