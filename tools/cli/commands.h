// The subcommands of zr6050ext and the options they share.
#ifndef ZR6050EXT_TOOLS_CLI_COMMANDS_H
#define ZR6050EXT_TOOLS_CLI_COMMANDS_H

#include <string>
#include <vector>

#include "dut.h"
#include "path_loss.h"
#include "report.h"

namespace CLI {
class App;
}

namespace zrcli {

struct OutputOptions {
  bool json = false;
  std::string log;   // CSV file a row is appended to
  std::string plot;  // .png or .svg
  std::string perPacket;  // CSV of each packet's figures (measure, play)
  Station identity;  // --dut-id, --station, --operator
};

struct SignalOptions {
  std::string standard = "11g";
  double rateMbps = 0.0;
  int mcs = -1;
  int channel = -1;  // -1: not given, the standard's first channel
  double freqMHz = 0.0;
};

// measure's lists: one point per combination of channel, rate and level,
// each empty when the option was not given (the single value applies).
struct SweepOptions {
  std::vector<int> channels;
  std::vector<double> rates;
  std::vector<double> levels;
};

struct MeasureOptions {
  SignalOptions signal;
  SweepOptions sweep;
  DutOptions dut;
  OutputOptions output;
  int packets = 10;
  int captureUs = 0;        // 0: long enough for one burst of the DUT
  double triggerDb = -20.0;
  std::string analyses = "auto";
  std::vector<std::string> entries;  // multi: TYPE:USxCOUNT
  double expectDbm = 0.0;   // power the station expects; unset: the DUT's level
  bool expectSet = false;
  double powerTolDb = 1.0;
  std::string captureName = "capture";
  LossOptions loss;
  std::string playFile;
  std::string limitsFile;  // --limits: the station's own limits (measure, play)
};

struct PerOptions {
  SignalOptions signal;
  OutputOptions output;
  double startDbm = -60.0;
  double stopDbm = -95.0;
  double stepDb = 1.0;
  int packets = 200;
  int port = 2;
  double sensitivityDbm = 0.0;  // 0: the DUT's default for the rate
  double noiseFigureDb = 6.0;
  unsigned int seed = 1;
};

struct WaveformOptions {
  std::string out = "waveform.mod";
  std::vector<std::string> segments;  // KIND:US[:LEVEL_DBM]
  int markerMode = 0;
  bool json = false;
};

void AddSignalOptions(CLI::App& command, SignalOptions& signal);
void AddOutputOptions(CLI::App& command, OutputOptions& output, bool plot);

int RunMeasure(const MeasureOptions& options);
int RunMulti(const MeasureOptions& options);
int RunCapture(const MeasureOptions& options);
int RunPer(const PerOptions& options);
int RunWaveform(const WaveformOptions& options);
int RunNames(const std::string& analysis, bool json);
int RunVersion(bool json);

}  // namespace zrcli

#endif
