// measure, play, multi and capture: put the DUT on the air, capture its
// packets, analyse them and judge the averaged results.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "analyses.h"
#include "commands.h"
#include "interrupt.h"
#include "limit_file.h"
#include "option_checks.h"
#include "output_files.h"
#include "per_packet.h"
#include "plot.h"
#include "progress.h"
#include "session.h"
#include "tool_error.h"
#include "zr6050ext/zr6050ext.h"

namespace zrcli {
namespace {

Signal SignalOf(const SignalOptions& o) {
  const Signal signal = ResolveSignal(o.standard, o.rateMbps, o.mcs, o.channel, o.freqMHz);
  RequireMeasurable(signal);
  return signal;
}

std::string Describe(const Signal& s) {
  std::string text = (s.family == Family::kBluetooth ? "Bluetooth" : "802." + s.standard) + " " + s.rateText + ", ";
  if (s.channel != 0 || s.family == Family::kBluetooth) text += "channel " + std::to_string(s.channel) + " ";
  return text + "(" + Fixed(s.freqMHz, 1) + " MHz)";
}

void DescribeSignal(const Signal& s, Report& report) {
  report.Set("standard", s.standard);
  report.Set("rate", s.rateText);
  report.Set("rate_index", std::to_string(s.rateIndex));
  report.Set("freq_mhz", s.freqMHz);
}

// What the DUT sends, for a title: "802.11a/g packets of 500 octets", "tone", a file name.
std::string DescribeKind(const DutOptions& dut, const Signal& signal) {
  const std::string kind = DutKind(dut, signal);
  if (kind == "ofdm") return "802.11a/g packets of " + std::to_string(PsduOctets(dut, signal)) + " octets";
  if (kind == "dsss") return "802.11b packets of " + std::to_string(PsduOctets(dut, signal)) + " octets";
  if (kind == "bt") return signal.rateMbps >= 3 ? "3-DH1 packets" : signal.rateMbps >= 2 ? "2-DH1 packets" : "DH1 packets";
  return kind == "file" ? dut.file : kind;
}

DutOptions DutOf(const MeasureOptions& options) {
  DutOptions dut = options.dut;
  if (!options.playFile.empty()) {
    dut.waveform = "file";
    dut.file = options.playFile;
  }
  return dut;
}

// What the table's levels were compensated for.
std::string DescribeLoss(const Limits& limits) {
  return limits.lossDb != 0.0 ? ", path loss " + Fixed(limits.lossDb, 2) + " dB compensated" : "";
}

// Everything the run will write, checked before the first capture.
void CheckOutputs(const OutputOptions& output) {
  if (!output.log.empty()) CheckOutputPath("--log", output.log);
  if (!output.plot.empty()) CheckPlotOutput(output.plot);
  if (!output.perPacket.empty()) CheckOutputPath("--per-packet", output.perPacket);
}

int Finish(const Session& session, Report& report, const OutputOptions& output, const std::vector<Panel>& panels,
           Progress& progress) {
  progress.Clear();
  report.identity = output.identity;
  session.Versions(report.libraryVersion, report.testerVersion);
  // The log first: it is the result a station keeps.
  SetStage("writing the log");
  if (!output.log.empty()) AppendLog(report, output.log);
  if (!output.perPacket.empty()) {
    SetStage("writing " + output.perPacket);
    WritePacketCsv(output.perPacket, {&report});
  }
  if (!output.plot.empty()) {
    SetStage("drawing " + output.plot);
    RenderPlot(output.plot, panels);
  }
  if (output.json) {
    PrintJson(report);
  } else {
    PrintTable(report);
  }
  return report.Overall() == Verdict::kFail ? kExitFail : kExitPass;
}

Limits LimitsOf(const MeasureOptions& options, const DutOptions& dut) {
  Limits limits;
  // A recording is judged by the rate its packets carry unless --rate
  // names the rate they must carry.
  limits.rateGiven = options.playFile.empty() || options.signal.rateMbps > 0;
  limits.expectDbm = options.expectSet ? options.expectDbm : dut.levelDbm;
  limits.powerTolDb = options.powerTolDb;
  const Signal signal = SignalOf(options.signal);
  limits.lossDb = PathLossDb(options.loss, signal.freqMHz);
  limits.btPattern = BluetoothPattern(dut, signal);
  return limits;
}

// A multi-packet capture of the DUT: armed first, then the DUT transmits,
// then the tester collects the sequence.
void CapturePackets(const Session& session, const MeasureOptions& options, const Signal& signal,
                    const DutOptions& dut, double portDbm) {
  const int captureUs = options.captureUs > 0 ? options.captureUs : CaptureTimeFor(dut, signal);
  SetStage("capturing " + std::to_string(options.packets) + " packets");
  session.Check(ZR6050EXT_InitiateMultiCapture(signal.rateIndex, signal.freqMHz, portDbm + CaptureHeadroomDb(signal),
                                               captureUs, 0,
                                               options.packets, dut.port, options.triggerDb),
                "arming the capture");
  TransmitDut(dut, signal);
  session.Check(ZR6050EXT_FinishMultiCapture(), "the capture");
}

struct Entry {
  int type;
  int captureUs;
  int count;
  std::string analysis;
};

Entry ParseEntry(const std::string& text, const Signal& signal) {
  // TYPE:USxCOUNT, e.g. evm:200x10
  static const struct {
    const char* name;
    int type;
    const char* analysis;
  } kTypes[] = {{"evm", EVM, "evm"},         {"mask20", MASK_20M, "mask"}, {"mask40", MASK_40M, "mask40"},
                {"power", POWER, "power"},   {"ramp", POWER_RAMP, "ramp"}, {"lts", POWER_LTS, "lts"},
                {"spectrum", SPECTRUM, "flatness"}};
  const auto colon = text.find(':');
  const auto x = text.find('x', colon == std::string::npos ? 0 : colon);
  const std::string usage = "--entry '" + text + "': write TYPE:USxCOUNT, e.g. evm:200x10 "
                            "(types evm, mask20, mask40, power, ramp, lts, spectrum)";
  if (colon == std::string::npos || x == std::string::npos) throw ToolError(usage);
  Entry entry{};
  bool known = false;
  for (const auto& t : kTypes) {
    if (text.compare(0, colon, t.name) == 0 && std::string(t.name).size() == colon) {
      entry.type = t.type;
      entry.analysis = t.analysis;
      known = true;
    }
  }
  if (!known) throw ToolError(usage);
  try {
    std::size_t used = 0;
    const std::string us = text.substr(colon + 1, x - colon - 1);
    const std::string count = text.substr(x + 1);
    entry.captureUs = std::stoi(us, &used);
    if (used != us.size()) throw ToolError(usage);
    entry.count = std::stoi(count, &used);
    if (used != count.size()) throw ToolError(usage);
  } catch (const std::logic_error&) {
    throw ToolError(usage);
  }
  (void)signal;
  return entry;
}

void CheckInputFile(const std::string& file) {
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) throw ToolError("reading " + file + ": " + SystemReason(errno));
  std::fclose(in);
}

}  // namespace

namespace {

// The settings of each point of a sweep, in the order measured: channels
// outermost, then rates, then levels. One point when no list was given.
std::vector<MeasureOptions> SweepPoints(const MeasureOptions& options) {
  const SweepOptions& sweep = options.sweep;
  const std::vector<int> channels = sweep.channels.empty() ? std::vector<int>{options.signal.channel} : sweep.channels;
  const std::vector<double> rates = sweep.rates.empty() ? std::vector<double>{options.signal.rateMbps} : sweep.rates;
  const std::vector<double> levels = sweep.levels.empty() ? std::vector<double>{options.dut.levelDbm} : sweep.levels;
  std::vector<MeasureOptions> points;
  for (int channel : channels) {
    for (double rate : rates) {
      for (double level : levels) {
        MeasureOptions point = options;
        point.sweep = {};
        point.signal.channel = channel;
        point.signal.rateMbps = rate;
        point.dut.levelDbm = level;
        points.push_back(point);
      }
    }
  }
  return points;
}

// A point's channel and rate, resolved; a value of a list is named with
// its option, so the one at fault is found.
Signal PointSignal(const MeasureOptions& point, const SweepOptions& sweep) {
  try {
    return SignalOf(point.signal);
  } catch (const ToolError& e) {
    std::string which;
    if (sweep.channels.size() > 1) which += "--channel " + std::to_string(point.signal.channel) + " ";
    if (sweep.rates.size() > 1) which += "--rate " + Fixed(point.signal.rateMbps, point.signal.rateMbps == std::floor(point.signal.rateMbps) ? 0 : 1) + " ";
    if (which.empty()) throw;
    throw ToolError(which.substr(0, which.size() - 1) + ": " + e.what());
  }
}

struct PointPlan {
  MeasureOptions options;
  Signal signal;
  DutOptions dut;
  std::vector<std::string> analyses;
  Limits limits;
};

// Everything about a point checked before the first capture.
PointPlan PlanPoint(const MeasureOptions& point, const SweepOptions& sweep) {
  CheckMeasureOptions(point);
  PointPlan plan{point, PointSignal(point, sweep), DutOf(point), {}, {}};
  CheckDutSettings(plan.dut, plan.signal);
  const std::string kind = DutKind(plan.dut, plan.signal);
  plan.analyses = ParseAnalyses(point.analyses, plan.signal, kind == PacketKind(plan.signal));
  plan.limits = LimitsOf(point, plan.dut);
  return plan;
}

Report MeasurePoint(const Session& session, const PointPlan& plan, const std::vector<FileLimit>& fileLimits,
                    Progress& progress, std::vector<Panel>& panels) {
  const MeasureOptions& options = plan.options;
  const Signal& signal = plan.signal;
  const DutOptions& dut = plan.dut;
  const Limits& limits = plan.limits;
  Report report;
  report.command = options.playFile.empty() ? "measure" : "play";
  report.title = Describe(signal) + ", " + std::to_string(options.packets) + " packets, DUT " +
                 DescribeKind(dut, signal) + " at " + Fixed(dut.levelDbm, 1) + " dBm on port " +
                 std::to_string(dut.port) + DescribeLoss(limits) +
                 (options.limitsFile.empty() ? "" : ", limits of " + options.limitsFile);
  DescribeSignal(signal, report);
  report.Set("loss_db", limits.lossDb);
  DescribeDut(dut, signal, report);
  report.Set("packets", std::to_string(options.packets));
  // Empty: the built-in IEEE and Bluetooth limits.
  report.Set("limits", options.limitsFile);
  std::string list;
  for (const std::string& a : plan.analyses) list += (list.empty() ? "" : "+") + a;
  report.Set("analyses", list);
  report.perPacket = !options.output.perPacket.empty();

  progress.Step("capturing " + std::to_string(options.packets) + " packets");
  CapturePackets(session, options, signal, dut, limits.expectDbm - limits.lossDb);
  for (const std::string& analysis : plan.analyses) {
    progress.Step(analysis);
    SetStage("the " + analysis + " analysis");
    const std::size_t firstRow = report.rows.size();
    RunAnalysis(session, analysis, signal, limits, report, panels);
    // Read now: the next analysis empties this one's results.
    if (report.perPacket) ReadPacketFigures(report, firstRow, options.packets);
  }
  ApplyFileLimits(fileLimits, signal, report);
  return report;
}

// A sweep's outputs: a log row and a row group per point, one verdict.
int FinishSweep(const Session& session, std::vector<Report>& points, const OutputOptions& output,
                Progress& progress) {
  progress.Clear();
  std::vector<const Report*> all;
  for (Report& point : points) {
    point.identity = output.identity;
    session.Versions(point.libraryVersion, point.testerVersion);
    all.push_back(&point);
  }
  SetStage("writing the log");
  for (const Report& point : points) {
    if (!output.log.empty()) AppendLog(point, output.log);
  }
  if (!output.perPacket.empty()) {
    SetStage("writing " + output.perPacket);
    WritePacketCsv(output.perPacket, all);
  }
  const std::string title = "Sweep of " + std::to_string(points.size()) + " points";
  if (output.json) {
    PrintSweepJson(points.front().command, title, points);
  } else {
    PrintSweepTable(title, points);
  }
  return SweepOverall(points) == Verdict::kFail ? kExitFail : kExitPass;
}

}  // namespace

int RunMeasure(const MeasureOptions& options) {
  const std::vector<MeasureOptions> points = SweepPoints(options);
  const bool sweep = points.size() > 1;
  if (sweep && !options.output.plot.empty()) {
    throw ToolError("--plot draws one point: give one channel, rate and level (or leave --plot out of the sweep)");
  }
  const std::vector<FileLimit> fileLimits =
      options.limitsFile.empty() ? std::vector<FileLimit>{} : ReadLimitFile(options.limitsFile);
  std::vector<PointPlan> plans;
  for (const MeasureOptions& point : points) plans.push_back(PlanPoint(point, options.sweep));
  CheckOutputs(options.output);
  if (!options.playFile.empty()) CheckInputFile(options.playFile);

  Session session;
  int steps = 0;
  for (const PointPlan& plan : plans) steps += static_cast<int>(plan.analyses.size()) + 1;
  Progress progress(steps);
  std::vector<Panel> panels;
  std::vector<Report> reports;
  for (const PointPlan& plan : plans) reports.push_back(MeasurePoint(session, plan, fileLimits, progress, panels));
  if (!sweep) return Finish(session, reports.front(), options.output, panels, progress);
  return FinishSweep(session, reports, options.output, progress);
}

int RunMulti(const MeasureOptions& options) {
  CheckMeasureOptions(options);
  const Signal signal = SignalOf(options.signal);
  CheckOutputs(options.output);
  const DutOptions dut = DutOf(options);
  CheckDutSettings(dut, signal);
  const Limits limits = LimitsOf(options, dut);
  if (options.entries.empty()) throw ToolError("multi needs at least one --entry TYPE:USxCOUNT");
  std::vector<Entry> entries;
  for (const std::string& text : options.entries) entries.push_back(ParseEntry(text, signal));

  Report report;
  report.command = "multi";
  report.title = Describe(signal) + ", multi-analysis capture of " + std::to_string(entries.size()) +
                 " entries, DUT " + DescribeKind(dut, signal) + " at " + Fixed(dut.levelDbm, 1) + " dBm" +
                 DescribeLoss(limits);
  DescribeSignal(signal, report);
  report.Set("loss_db", limits.lossDb);
  DescribeDut(dut, signal, report);
  std::string list;
  for (const std::string& e : options.entries) list += (list.empty() ? "" : "+") + e;
  report.Set("entries", list);

  Session session;
  Progress progress(static_cast<int>(entries.size()) + 1);
  progress.Step("multi-analysis capture");
  session.Check(ZR6050EXT_NewMultiAnalysisCapture(signal.rateIndex, signal.freqMHz,
                                                  limits.expectDbm - limits.lossDb + CaptureHeadroomDb(signal), 0,
                                                  dut.port,
                                                  options.triggerDb),
                "starting the multi-analysis table");
  for (const Entry& e : entries) {
    session.Check(ZR6050EXT_AddMultiAnalysisCapture(e.type, e.captureUs, e.count), "adding an entry");
  }
  SetStage("the multi-analysis capture");
  session.Check(ZR6050EXT_InitiateMultiAnalysisCapture(), "arming the multi-analysis capture");
  TransmitDut(dut, signal);
  session.Check(ZR6050EXT_FinishMultiAnalysisCapture(), "the multi-analysis capture");
  std::vector<Panel> panels;
  for (const Entry& e : entries) {
    progress.Step(e.analysis);
    SetStage("the " + e.analysis + " analysis");
    RunAnalysis(session, e.analysis, signal, limits, report, panels);
  }
  return Finish(session, report, options.output, panels, progress);
}

int RunCapture(const MeasureOptions& options) {
  CheckMeasureOptions(options);
  const Signal signal = SignalOf(options.signal);
  CheckOutputs(options.output);
  CheckOutputPath("--out", options.captureName);
  const DutOptions dut = DutOf(options);
  CheckDutSettings(dut, signal);
  const Limits limits = LimitsOf(options, dut);
  Session session;
  CapturePackets(session, options, signal, dut, limits.expectDbm - limits.lossDb);
  SetStage("saving the capture");
  session.Check(ZR6050EXT_SaveCapture(options.captureName.c_str(), -1), "saving the capture");

  // File names as the library makes them: "_<packet>" before the first "."
  // of the name, or "_<packet>.sig" after a name without one.
  const auto dot = options.captureName.find('.');
  Report report;
  report.command = "capture";
  report.title = Describe(signal) + ": " + std::to_string(options.packets) + " packets saved";
  DescribeSignal(signal, report);
  report.Set("loss_db", limits.lossDb);
  DescribeDut(dut, signal, report);
  std::vector<std::string> files;
  for (int k = 0; k < options.packets; ++k) {
    files.push_back(dot == std::string::npos
                        ? options.captureName + "_" + std::to_string(k) + ".sig"
                        : options.captureName.substr(0, dot) + "_" + std::to_string(k) + options.captureName.substr(dot));
  }
  report.Set("files", std::to_string(files.size()));
  report.identity = options.output.identity;
  session.Versions(report.libraryVersion, report.testerVersion);
  if (!options.output.log.empty()) AppendLog(report, options.output.log);
  if (options.output.json) {
    report.Set("first_file", files.front());
    report.Set("last_file", files.back());
    PrintJson(report);
  } else {
    std::printf("%s\n", report.title.c_str());
    for (const std::string& f : files) std::printf("  %s\n", f.c_str());
  }
  return kExitPass;
}

}  // namespace zrcli
