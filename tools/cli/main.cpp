// zr6050ext: the command-line front end of the extension library, run on the
// virtual tester. Exit status 0 when every judged result passes, 1 when one
// fails, 2 for an error (bad option, unknown standard, a setting the tester
// refuses).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "analyses.h"
#include "commands.h"
#include "interrupt.h"
#include "option_checks.h"
#include "tool_error.h"

namespace zrcli {

// Refuses an empty file name for an output option.
std::string NonEmpty(const std::string& value) { return value.empty() ? "needs a file name" : std::string(); }

void AddSignalOptions(CLI::App& command, SignalOptions& signal) {
  command.add_option("-s,--standard", signal.standard, "Standard: 11a, 11b, 11g, 11n or bt")
      ->capture_default_str()->group("Signal");
  command.add_option("-r,--rate", signal.rateMbps,
                     "Data rate, Mbit/s (11a/g: 6 to 54, 11b: 1 to 11, bt: 1 to 3); default the highest")
      ->group("Signal");
  command.add_option("--mcs", signal.mcs, "802.11n MCS, 0 to 31")->default_str("7")->group("Signal");
  command.add_option("-c,--channel", signal.channel, "Channel number")->default_str("1; 36 for 11a, 0 for bt")
      ->group("Signal");
  command.add_option("-f,--freq", signal.freqMHz, "Carrier frequency, MHz, instead of a channel")
      ->default_str("off: the channel's")->group("Signal");
}

void AddOutputOptions(CLI::App& command, OutputOptions& output, bool plot) {
  command.add_flag("--json", output.json, "Print the results as JSON instead of a table")->group("Output");
  command.add_option("--log", output.log, "Append one CSV row (time, station, settings, results, verdict) to FILE.csv")
      ->default_str("off")->check(NonEmpty, "FILE")->group("Output");
  if (plot) {
    command.add_option("--plot", output.plot, "Draw the run's pictures into FILE.png or FILE.svg")
        ->default_str("off")->check(NonEmpty, "FILE")->group("Output");
  }
  command.add_option("--dut-id", output.identity.dutId, "DUT serial number or name, logged in every row")
      ->group("Station");
  command.add_option("--station", output.identity.station, "Test station name, logged in every row")->group("Station");
  command.add_option("--operator", output.identity.operatorName, "Operator, logged in every row")->group("Station");
}

namespace {

void AddLossOptions(CLI::App& command, LossOptions& loss) {
  command.add_option("--loss-db", loss.lossDb, "Path loss between the DUT and the tester (cables, fixture), dB")
      ->default_str("off")->group("Path loss");
  command.add_option("--loss-table", loss.tableFile,
                     "File of FREQ_MHZ LOSS_DB lines, interpolated at the carrier (added to --loss-db)")
      ->default_str("off")->group("Path loss");
}

void AddLimitsOption(CLI::App& command, std::string& file) {
  command.add_option("--limits", file,
                     "File of the station's own limits, replacing the built-in ones it names: lines "
                     "STANDARD RATE MEASUREMENT MIN MAX [avg|each], e.g. '11g 54 evmAll - -28' (RATE * for every "
                     "rate, - for no bound, # comments)")
      ->default_str("off: IEEE and Bluetooth limits")->check(NonEmpty, "FILE")->group("Limits");
}

void AddPerPacketOption(CLI::App& command, OutputOptions& output) {
  command.add_option("--per-packet", output.perPacket,
                     "Write each packet's figures to FILE.csv (one row per packet, a column per measurement name, "
                     "replaced on each run) and add them to --json as \"packets\"")
      ->default_str("off")->check(NonEmpty, "FILE")->group("Output");
}

// measure's --channel, --rate and --level take comma-separated lists: the
// command measures each combination (a sweep).
template <typename T>
void MakeList(CLI::App& command, const std::string& names, const std::string& longName, std::vector<T>& values) {
  CLI::Option* single = command.get_option(longName);
  const std::string description = single->get_description() + "; a comma-separated list sweeps";
  const std::string group = single->get_group();
  const std::string shown = single->get_default_str();
  command.remove_option(single);
  command.add_option(names, values, description)->delimiter(',')->default_str(shown)->group(group);
}

void AddSweepOptions(CLI::App& command, SweepOptions& sweep) {
  MakeList(command, "-c,--channel", "--channel", sweep.channels);
  MakeList(command, "-r,--rate", "--rate", sweep.rates);
  MakeList(command, "--level", "--level", sweep.levels);
}

void AddCaptureOptions(CLI::App& command, MeasureOptions& o) {
  command.add_option("-n,--packets", o.packets, "Packets to capture (1 to 255)")->capture_default_str()->group("Capture");
  command.add_option("--capture-us", o.captureUs, "Capture time per packet, us")
      ->default_str("one burst of the DUT")->group("Capture");
  command.add_option("--trigger-db", o.triggerDb, "Trigger level relative to the reference level, dB")
      ->capture_default_str()->group("Capture");
  command.add_option("--expect-dbm", o.expectDbm, "Power the station expects, dBm")
      ->default_str("the DUT's --level")->each([&o](const std::string&) { o.expectSet = true; })->group("Limits");
  command.add_option("--power-tol-db", o.powerTolDb, "Accepted power deviation, dB")->capture_default_str()->group("Limits");
  AddLossOptions(command, o.loss);
}

}  // namespace
}  // namespace zrcli

namespace {

bool WantsJson(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--json") == 0) return true;
  }
  return false;
}

// An error as one line on standard error, and with --json also as a JSON
// object on standard output, so a station's script never parses text.
int Fail(bool json, const std::string& kind, const std::string& message, int status) {
  std::fprintf(stderr, "zr6050ext: %s\n", message.c_str());
  if (json) {
    nlohmann::json error;
    error["error"] = {{"code", kind}, {"message", message}, {"exit_status", status}};
    std::cout << error.dump(2) << "\n";
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zrcli;
  InstallInterruptHandling();
  const bool json = WantsJson(argc, argv);
  CLI::App app{
      "zr6050ext: measurements of the ZR6050 extension library on the virtual tester.\n"
      "Put a modelled device under test (DUT) on the air, capture its packets, run the analyses and\n"
      "read the averaged results beside the standard's limits. Exit status: 0 pass, 1 fail, 2 error.\n"
      "Run 'zr6050ext COMMAND --help' for the options of a command.",
      "zr6050ext"};
  app.require_subcommand(1, 1);
  app.get_formatter()->column_width(34);

  MeasureOptions measure;
  auto* measureCmd = app.add_subcommand("measure", "Capture packets of the DUT and judge power, mask, spectrum, EVM ...");
  measureCmd->footer("Example: zr6050ext measure --standard 11g --rate 54 --channel 6 --packets 20 --level -12 --plot spectrum.png\n"
                     "Sweep:   zr6050ext measure -c 1,6,11 -r 6,54 --level=-10,-20 --log runs.csv (one table row group and one\n"
                     "         log row per point, channels outermost, levels innermost; exit 1 when any point fails)");
  AddSignalOptions(*measureCmd, measure.signal);
  AddCaptureOptions(*measureCmd, measure);
  measureCmd->add_option("-a,--analyses", measure.analyses,
                         "Comma-separated: power, mask, spectrum, evm, flatness, lts, ramp, bluetooth, or auto")
      ->capture_default_str()->group("Capture");
  AddDutOptions(*measureCmd, measure.dut);
  AddOutputOptions(*measureCmd, measure.output, true);
  AddPerPacketOption(*measureCmd, measure.output);
  AddLimitsOption(*measureCmd, measure.limitsFile);
  AddSweepOptions(*measureCmd, measure.sweep);

  MeasureOptions play;
  auto* playCmd = app.add_subcommand("play", "Put a recording (a saved capture) on the DUT and measure it like 'measure'");
  playCmd->add_option("file", play.playFile, "Capture file to replay")->required();
  AddSignalOptions(*playCmd, play.signal);
  AddCaptureOptions(*playCmd, play);
  playCmd->add_option("-a,--analyses", play.analyses, "As for measure")->capture_default_str()->group("Capture");
  AddDutOptions(*playCmd, play.dut);
  AddOutputOptions(*playCmd, play.output, true);
  AddPerPacketOption(*playCmd, play.output);
  AddLimitsOption(*playCmd, play.limitsFile);

  MeasureOptions multi;
  auto* multiCmd = app.add_subcommand("multi", "One capture sequence for several analyses (a multi-analysis table)");
  multiCmd->footer("Example: zr6050ext multi --entry evm:200x10 --entry mask20:100x20 --entry power:300x5\n"
                   "Entry types: evm, mask20, mask40, power, ramp, lts, spectrum (spectral flatness).");
  multiCmd->add_option("-e,--entry", multi.entries, "TYPE:USxCOUNT: capture time per packet (us) and packet count")
      ->required()->group("Capture");
  AddSignalOptions(*multiCmd, multi.signal);
  multiCmd->add_option("--trigger-db", multi.triggerDb, "Trigger level relative to the reference level, dB")
      ->capture_default_str()->group("Capture");
  multiCmd->add_option("--expect-dbm", multi.expectDbm, "Power the station expects, dBm")
      ->default_str("the DUT's --level")->each([&multi](const std::string&) { multi.expectSet = true; })->group("Limits");
  multiCmd->add_option("--power-tol-db", multi.powerTolDb, "Accepted power deviation, dB")->capture_default_str()->group("Limits");
  AddLossOptions(*multiCmd, multi.loss);
  AddDutOptions(*multiCmd, multi.dut);
  AddOutputOptions(*multiCmd, multi.output, true);

  MeasureOptions capture;
  auto* captureCmd = app.add_subcommand("capture", "Capture packets and save each as a SigMF archive (NAME_<packet>.sig)");
  captureCmd->add_option("-o,--out", capture.captureName, "File name the packet files are named after")
      ->capture_default_str()->check(NonEmpty, "FILE");
  AddSignalOptions(*captureCmd, capture.signal);
  AddCaptureOptions(*captureCmd, capture);
  AddDutOptions(*captureCmd, capture.dut);
  AddOutputOptions(*captureCmd, capture.output, false);

  PerOptions per;
  auto* perCmd = app.add_subcommand("per", "Receiver PER sweep over generator levels, and the sensitivity (10 % PER)");
  perCmd->footer("Example: zr6050ext per --standard 11a --rate 6 --channel 36 --start -70 --stop -90 --plot per.png");
  AddSignalOptions(*perCmd, per.signal);
  perCmd->add_option("--start", per.startDbm, "First generator level, dBm (0 to -95)")->capture_default_str()->group("Sweep");
  perCmd->add_option("--stop", per.stopDbm, "Last generator level, dBm (0 to -95, within 50 dB of --start)")
      ->capture_default_str()->group("Sweep");
  perCmd->add_option("--step", per.stepDb, "Level step, dB")->capture_default_str()->group("Sweep");
  perCmd->add_option("-n,--packets", per.packets, "Packets per level")->capture_default_str()->group("Sweep");
  perCmd->add_option("--port", per.port, "Tester RF port the DUT is cabled to (2 or 3)")
      ->check(CLI::IsMember({2, 3}))->capture_default_str()->group("Device under test");
  perCmd->add_option("--sensitivity", per.sensitivityDbm, "DUT's 10 % PER level, dBm")
      ->default_str("from its noise figure")->group("Device under test");
  perCmd->add_option("--noise-figure", per.noiseFigureDb, "DUT receiver noise figure, dB")
      ->capture_default_str()->group("Device under test");
  perCmd->add_option("--seed", per.seed, "Seed of the DUT receiver's draws")->capture_default_str()->group("Device under test");
  AddOutputOptions(*perCmd, per.output, true);

  WaveformOptions waveform;
  auto* waveformCmd = app.add_subcommand("waveform", "Write a generator waveform (.mod) and its marker file (.txt)");
  waveformCmd->footer("Example: zr6050ext waveform -o three.mod --segment ofdm:54:1000 --segment ofdm:6:100:-20 --segment noise:300");
  waveformCmd->add_option("-o,--out", waveform.out, "Waveform file to write; the marker file is named after it")
      ->capture_default_str()->check(NonEmpty, "FILE");
  waveformCmd->add_option("--segment", waveform.segments, "tone:US[:LEVEL_DBM], noise:US[:LEVEL_DBM] or ofdm:RATE:PSDU_BYTES[:LEVEL_DBM] (an 802.11a/g packet); once per segment, at least once");
  waveformCmd->add_option("--marker-mode", waveform.markerMode, "Marker file layout: 0 or 1")->capture_default_str();
  waveformCmd->add_flag("--json", waveform.json, "Print what was written as JSON");

  std::string namesAnalysis;
  bool namesJson = false;
  auto* namesCmd = app.add_subcommand("names", "List the measurement names each analysis files, with kind and unit");
  namesCmd->add_option("analysis", namesAnalysis, "Only this analysis: 11ag, 11b, 11n, spectrum, power, mask, ramp, bluetooth, per");
  namesCmd->add_flag("--json", namesJson, "Print the list as JSON");

  bool versionJson = false;
  auto* versionCmd = app.add_subcommand("version", "Print the library's and the tester's version");
  versionCmd->add_flag("--json", versionJson, "Print the version as JSON");

  const std::vector<CLI::App*> commands = app.get_subcommands([](CLI::App*) { return true; });
  if (argc > 1 && argv[1][0] != '-') {
    bool known = false;
    std::string names;
    for (const CLI::App* c : commands) {
      known |= c->get_name() == argv[1];
      names += (names.empty() ? "" : ", ") + c->get_name();
    }
    if (!known) return Fail(json, "usage", "unknown command '" + std::string(argv[1]) + "' (" + names + ")", kExitError);
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return Fail(json, "usage", std::string(e.what()) + " (see zr6050ext --help)", kExitError);
  }

  try {
    // Options a command would take and then ignore are refused.
    for (CLI::App* c : {measureCmd, playCmd, multiCmd, captureCmd}) {
      if (!*c) continue;
      if (c->count("--dut-file") > 0 && c == playCmd) {
        throw ToolError("play puts its recording on the DUT: --dut-file does not apply (give the file as the argument)");
      }
      if (c == playCmd && c->count("--dut") > 0) {
        throw ToolError("play puts its recording on the DUT: --dut does not apply");
      }
      if (c != playCmd && c->count("--dut-file") > 0 && c->get_option("--dut")->as<std::string>() != "file") {
        throw ToolError("--dut-file applies with --dut file only");
      }
    }
    if (*measureCmd) return RunMeasure(measure);
    if (*playCmd) return RunMeasure(play);
    if (*multiCmd) return RunMulti(multi);
    if (*captureCmd) return RunCapture(capture);
    if (*perCmd) return RunPer(per);
    if (*waveformCmd) return RunWaveform(waveform);
    if (*namesCmd) return RunNames(namesAnalysis, namesJson);
    if (*versionCmd) return RunVersion(versionJson);
  } catch (const ToolError& e) {
    return Fail(json, "refused", e.what(), kExitError);
  } catch (const std::exception& e) {
    return Fail(json, "internal", std::string("unexpected failure: ") + e.what(), kExitError);
  }
  return kExitError;
}
