// The modelled device under test as the command line describes it: what it
// transmits, at which level, where, and with which impairments.
#ifndef ZR6050EXT_TOOLS_CLI_DUT_H
#define ZR6050EXT_TOOLS_CLI_DUT_H

#include <string>

#include "report.h"
#include "standards.h"

namespace CLI {
class App;
}

namespace zrcli {

struct DutOptions {
  std::string waveform = "tone";  // tone, noise, file
  std::string file;               // capture file of a file burst
  double levelDbm = -10.0;
  int port = 2;
  double burstUs = 200.0;
  double idleUs = 40.0;
  double toneOffsetMHz = 1.0;
  double cfoKHz = 0.0;
  double snrDb = 0.0;             // 0: no added noise
  double spurOffsetMHz = 0.0;
  double spurDbc = 0.0;           // 0: no spur
  unsigned int seed = 1;
};

// Adds the DUT's options to a subcommand.
void AddDutOptions(CLI::App& command, DutOptions& dut);

// Puts the DUT on the air at the signal's frequency. Throws ToolError with
// the virtual tester's reason when it refuses a setting.
void TransmitDut(const DutOptions& dut, const Signal& signal);

// Capture time (µs) that holds one whole burst with a little margin.
int CaptureTimeFor(const DutOptions& dut);

// The DUT's settings as report settings.
void DescribeDut(const DutOptions& dut, Report& report);

}  // namespace zrcli

#endif
