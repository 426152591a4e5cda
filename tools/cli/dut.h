// The modelled device under test as the command line describes it: what it
// transmits, at which level, where, and with which impairments.
#ifndef ZR6050EXT_TOOLS_CLI_DUT_H
#define ZR6050EXT_TOOLS_CLI_DUT_H

#include <string>
#include <vector>

#include "report.h"
#include "standards.h"

namespace CLI {
class App;
}

struct ZREMU_DutTransmitter;

namespace zrcli {

struct DutOptions {
  // auto (an 802.11a/g packet for 11a/11g, a tone otherwise), ofdm, tone,
  // noise, file
  std::string waveform = "auto";
  std::string file;               // capture file of a file burst
  double levelDbm = -10.0;
  double cableDb = 0.0;           // modelled cable loss between the DUT and the port
  int port = 2;
  double burstUs = 200.0;
  double idleUs = 40.0;
  double toneOffsetMHz = 1.0;
  unsigned int seed = 1;
  // 802.11a/g packets; the rate is the signal's.
  int psduBytes = 500;
  bool psduGiven = false;          // --psdu-bytes named on the command line
  std::string payload = "random";  // random, counter
  int scramblerSeed = 0;           // 0: a new state in every packet
  // Bluetooth packets: one-slot ACL packets of the rate (DH1, 2-DH1,
  // 3-DH1) with their largest payload of this pattern: auto (11110000 at
  // the basic rate, the pattern of the modulation characteristics; PRBS9
  // at the EDR rates), prbs9, 11110000, 10101010.
  std::string btPattern = "auto";
  double btModulationIndex = 0.0;  // 0: the nominal 0.32
  double btDriftKHz = 0.0;         // carrier drift reached linearly over the packet
  // 802.11b power-on and power-off ramps, 10 % to 90 %, us; 0: the chip
  // pulse's own edges.
  double dsssRampUs = 0.0;
  // Impairments; zero (or not given) turns each off.
  double cfoKHz = 0.0;
  double clockPpm = 0.0;
  double snrDb = 0.0;             // 0: no added noise
  double snrBandwidthMHz = 0.0;   // 0: the noise spreads over the 80 MHz capture
  double spurOffsetMHz = 0.0;
  double spurDbc = 0.0;           // 0: no spur
  double iqGainDb = 0.0;
  double iqPhaseDeg = 0.0;
  bool loLeakage = false;
  double loLeakageDbc = -40.0;
  double phaseNoiseDeg = 0.0;
  double phaseNoiseCornerKHz = 100.0;
  double tiltDb = 0.0;
  std::vector<std::string> paths;  // DELAY_NS:GAIN_DB[:PHASE_DEG]
  bool paCompression = false;
  double paBackoffDb = 10.0;
  double paSmoothness = 2.0;
};

// Adds the DUT's options to a subcommand.
void AddDutOptions(CLI::App& command, DutOptions& dut);

// PSDU octets of the DUT's packets: --psdu-bytes, or without it 500, and
// at 802.11b rates too slow for 500 octets in one capture (1 and 2 Mbit/s)
// the most that fit.
int PsduOctets(const DutOptions& dut, const Signal& signal);

// The waveform kind "auto" stands for, for this signal.
std::string DutKind(const DutOptions& dut, const Signal& signal);

// The payload pattern of the DUT's Bluetooth packets for this signal; empty
// when the DUT sends no Bluetooth packets.
std::string BluetoothPattern(const DutOptions& dut, const Signal& signal);

// The virtual tester's description of the DUT for this signal. Throws
// ToolError for options that do not go together (an 802.11a/g packet at
// another standard's rate, a malformed path).
void ConfigureDut(const DutOptions& dut, const Signal& signal, ZREMU_DutTransmitter& config);

// Throws what ConfigureDut would, before anything is on the air.
void CheckDutSettings(const DutOptions& dut, const Signal& signal);

// Puts the DUT on the air at the signal's frequency. Throws ToolError with
// the virtual tester's reason when it refuses a setting.
void TransmitDut(const DutOptions& dut, const Signal& signal);

// Capture time (µs) that holds one whole burst with a little margin; throws
// ToolError when a packet is longer than the tester captures per packet.
int CaptureTimeFor(const DutOptions& dut, const Signal& signal);

// The DUT's settings as report settings.
void DescribeDut(const DutOptions& dut, const Signal& signal, Report& report);

}  // namespace zrcli

#endif
