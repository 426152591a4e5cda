// The Bluetooth BR/EDR analysis of a command, judged with the transmitter
// limits of the Bluetooth Core standard (Vol 2, Part A) as its RF test
// suite checks them.
#ifndef ZR6050EXT_TOOLS_CLI_BLUETOOTH_ANALYSES_H
#define ZR6050EXT_TOOLS_CLI_BLUETOOTH_ANALYSES_H

#include "analyses.h"

namespace zrcli {

void BluetoothAnalysis(const Session& session, const Signal& requested, const Limits& limits, Report& report);

}  // namespace zrcli

#endif
