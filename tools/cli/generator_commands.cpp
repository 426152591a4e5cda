// per and waveform: the tester's generator side. Test bursts are written by
// the virtual tester's control interface into a scratch folder.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>

#include "commands.h"
#include "control/zremu_dut.h"
#include "control/zremu_dut_rx.h"
#include "control/zremu_waveform.h"
#include "interrupt.h"
#include "option_checks.h"
#include "output_files.h"
#include "plot.h"
#include "progress.h"
#include "report.h"
#include "session.h"
#include "standards.h"
#include "tool_error.h"
#include "zr6050ext/zr6050ext.h"

namespace zrcli {
namespace {

namespace fs = std::filesystem;

// A folder of its own for the files a run needs but the user does not, made
// the current folder while it exists: the waveform list writes its files
// into the current folder.
class ScratchFolder {
 public:
  ScratchFolder() : previous_(fs::current_path()) {
    std::string pattern = (fs::temp_directory_path() / "zr6050ext-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw ToolError("cannot make a scratch folder");
    path_ = pattern;
    guard_ = std::make_unique<TemporaryPath>(path_.string());
    fs::current_path(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
  }

 private:
  fs::path previous_;
  fs::path path_;
  std::unique_ptr<TemporaryPath> guard_;
};

std::string Absolute(const std::string& file) { return file.empty() ? file : fs::absolute(file).string(); }

// Air time of a 1000-octet packet at the signal's rate, µs; 802.11b: long
// preamble (192 us) plus the PSDU at the bit rate.
double PacketUs(const Signal& signal) {
  constexpr int kOctets = 1000;
  static const double kDsssMbps[] = {1, 2, 5.5, 11};
  if (signal.family == Family::kOfdm) return OfdmPacketUs(signal.rateMbps, kOctets);
  if (signal.family == Family::kDsss) return 192.0 + 8.0 * kOctets / kDsssMbps[signal.rateIndex];
  return 500.0;
}

// The 10 % PER level of a sweep: where the PER first rises through 10 %,
// interpolated between the two levels around it, walking from the strongest
// level down. A sweep that never reaches 10 % shows a sensitivity better
// than its weakest level; one that is above 10 % from its strongest level
// on, a sensitivity worse than that level.
struct Sensitivity {
  enum Kind { kFound, kBelowSweep, kAboveSweep } kind = kFound;
  double dbm = 0.0;  // the level found, or the sweep's end it lies beyond
};

Sensitivity SensitivityAt10Percent(std::vector<std::pair<double, double>> levelPer) {
  std::sort(levelPer.begin(), levelPer.end(), [](auto& a, auto& b) { return a.first > b.first; });
  if (levelPer.empty() || levelPer.front().second > 10.0) {
    return {Sensitivity::kAboveSweep, levelPer.empty() ? 0.0 : levelPer.front().first};
  }
  for (std::size_t i = 1; i < levelPer.size(); ++i) {
    const auto [l0, p0] = levelPer[i - 1];
    const auto [l1, p1] = levelPer[i];
    if (p0 <= 10.0 && p1 > 10.0) return {Sensitivity::kFound, l0 + (10.0 - p0) * (l1 - l0) / (p1 - p0)};
  }
  return {Sensitivity::kBelowSweep, levelPer.back().first};
}

}  // namespace

int RunPer(const PerOptions& options) {
  CheckPerOptions(options);
  const Signal signal = ResolveSignal(options.signal.standard, options.signal.rateMbps, options.signal.mcs,
                                      options.signal.channel, options.signal.freqMHz);
  RequireMeasurable(signal);
  const std::optional<double> limit = SensitivityLimitDbm(signal);
  const double strongest = std::max(options.startDbm, options.stopDbm);
  const double weakest = std::min(options.startDbm, options.stopDbm);
  // A sweep judges the limit only when it spans it: then a sensitivity
  // beyond either end of it is still on a known side of the limit.
  if (limit && !(weakest <= *limit && strongest >= *limit)) {
    throw ToolError("--start " + Fixed(options.startDbm, 1) + " to --stop " + Fixed(options.stopDbm, 1) +
                    " dBm does not span the " + Fixed(*limit, 1) + " dBm sensitivity limit of " + signal.rateText +
                    ", so it cannot judge it");
  }
  OutputOptions output = options.output;
  if (!output.log.empty()) CheckOutputPath("--log", output.log);
  if (!output.plot.empty()) CheckPlotOutput(output.plot);
  output.log = Absolute(output.log);
  output.plot = Absolute(output.plot);

  Session session;
  ZREMU_DutReceiverConfig rx;
  ZREMU_DutRxDefaults(&rx);
  rx.port = options.port;
  rx.channelHz = signal.freqMHz * 1e6;
  rx.rateIndex = signal.rateIndex;
  rx.noiseFigureDb = options.noiseFigureDb;
  rx.seed = options.seed;
  if (ZREMU_DutRxConfigure(&rx) != 0) {
    throw ToolError("the DUT receiver refuses this setting (--port, the rate or --noise-figure)");
  }
  if (options.sensitivityDbm != 0.0 && ZREMU_DutRxSetSensitivity(signal.rateIndex, options.sensitivityDbm) != 0) {
    throw ToolError("the DUT receiver refuses --sensitivity " + Fixed(options.sensitivityDbm, 1) + " dBm");
  }

  std::vector<std::pair<double, double>> levelPer;
  Report report;
  {
    ScratchFolder scratch;
    // The packet the generator sends: noise shaped like a burst of the
    // packet's air time at 80 MS/s, with short gaps around it.
    ZREMU_BurstShape shape{};
    shape.kind = ZREMU_BURST_NOISE;
    shape.levelDbm = -10.0;
    shape.headGapSamples = 800;
    shape.burstSamples = static_cast<int>(PacketUs(signal) * 80.0);
    shape.tailGapSamples = 800;
    shape.seed = options.seed;
    if (ZREMU_WriteBurstFile("packet.mod", &shape) != 0) throw ToolError("cannot write the packet waveform");
    int index = -1;
    session.Check(ZR6050EXT_NewMultiSegmentWaveform(), "starting the waveform list");
    session.Check(ZR6050EXT_AddWaveform("packet.mod", &index), "adding the packet waveform");
    session.Check(ZR6050EXT_FinalizeMultiSegmentWaveform(), "loading the packet waveform");

    Progress progress(1);
    progress.Step("PER sweep " + Fixed(options.startDbm, 1) + " to " + Fixed(options.stopDbm, 1) + " dBm");
    SetStage("the PER sweep");
    session.Check(ZR6050EXT_RxPer(index, signal.freqMHz, options.startDbm, options.stopDbm, options.stepDb,
                                  options.packets, options.port, -10.0, 0.0),
                  "the PER sweep");
  }
  double levels[256], ackMax[256], ackMin[256], per[256];
  int count = 0;
  session.Check(ZR6050EXT_GetRxPerResults(levels, ackMax, ackMin, per, 256, &count), "reading the PER results");
  // The whole curve: level, packets the generator sent, packets the DUT
  // received (acknowledged), PER; and the DUT's ACK timing.
  report.seriesColumns = {"level_dbm", "packets_sent", "packets_received", "per_percent", "ack_min_us", "ack_max_us"};
  for (int i = 0; i < count && i < 256; ++i) {
    const double received = std::round(options.packets * (1.0 - per[i] / 100.0));
    report.series.push_back({levels[i], double(options.packets), received, per[i], ackMin[i], ackMax[i]});
    levelPer.emplace_back(levels[i], per[i]);
  }
  report.logSeries = true;

  report.command = "per";
  report.title = "Receiver PER sweep, " + std::string(FamilyName(signal.family)) + " " + signal.rateText + " at " +
                 Fixed(signal.freqMHz, 1) + " MHz, " + std::to_string(options.packets) + " packets per level";
  report.Set("standard", signal.standard);
  report.Set("rate", signal.rateText);
  report.Set("freq_mhz", signal.freqMHz);
  report.Set("start_dbm", options.startDbm);
  report.Set("stop_dbm", options.stopDbm);
  report.Set("step_db", options.stepDb);
  report.Set("packets", std::to_string(options.packets));
  report.identity = output.identity;
  session.Versions(report.libraryVersion, report.testerVersion);
  const Sensitivity found = SensitivityAt10Percent(levelPer);
  const std::string text = (found.kind == Sensitivity::kBelowSweep   ? "< "
                            : found.kind == Sensitivity::kAboveSweep ? "> "
                                                                     : "") +
                           Fixed(found.dbm, 1) + " dBm";
  Row row = Finding("Sensitivity (10 % PER)", "sensitivity_dbm", text);
  row.average = row.minimum = row.maximum = found.dbm;
  row.unit = "dBm";
  if (limit) {
    row.limit = "<= " + Fixed(*limit, 1);
    row.high = *limit;
    // Below the sweep: better than a level at or below the limit; above
    // it: worse than a level at or above it (the sweep spans the limit).
    row.verdict = found.kind == Sensitivity::kAboveSweep ? Verdict::kFail : AtMost(found.dbm, *limit);
  }
  report.rows.push_back(row);

  if (!output.plot.empty()) {
    SetStage("drawing " + output.plot);
    Panel panel;
    panel.title = "Receiver PER, " + signal.standard + " " + signal.rateText + ", " +
                  std::to_string(options.packets) + " packets per level";
    panel.xLabel = "Generator level (dBm)";
    panel.yLabel = "PER (%)";
    panel.logY = true;
    // A logarithmic axis has no 0 %: a level without a lost packet is drawn
    // at the axis' floor, one packet in the whole count below the first.
    const double floor = 100.0 / options.packets / 2.0;
    Series curve{"PER", {}, {}, "linespoints", "#1f77b4"};
    for (const auto& [l, p] : levelPer) {
      curve.x.push_back(l);
      curve.y.push_back(std::max(p, floor));
    }
    panel.series.push_back(curve);
    panel.series.push_back({"10 % PER", {weakest, strongest}, {10.0, 10.0}, "lines", "#2ca02c"});
    if (limit) {
      panel.series.push_back({"limit " + Fixed(*limit, 0) + " dBm", {*limit, *limit}, {floor, 100.0}, "lines",
                              "#d62728"});
    }
    if (found.kind == Sensitivity::kFound) panel.markers.push_back({found.dbm, 10.0, Fixed(found.dbm, 1) + " dBm"});
    panel.yMin = floor;
    panel.yMax = 100;
    RenderPlot(output.plot, {panel});
  }
  SetStage("writing the log");
  if (!output.log.empty()) AppendLog(report, output.log);
  if (output.json) {
    PrintJson(report);
  } else {
    PrintTable(report);
  }
  return report.Overall() == Verdict::kFail ? kExitFail : kExitPass;
}

namespace {

// Gaps around a segment's burst, samples at 80 MS/s: the generator places
// its burst marker 464 samples before the burst inside a segment that
// starts 80 samples earlier still, and closes it 121 samples after.
constexpr int kHeadGapSamples = 800;
constexpr int kTailGapSamples = 400;

struct Segment {
  std::string kind;  // tone, noise, ofdm
  double lengthUs = 0.0;
  double rateMbps = 0.0;
  int psduBytes = 0;
  double levelDbm = -10.0;
};

double Number(const std::string& text, const std::string& usage) {
  try {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    if (used == text.size() && std::isfinite(value)) return value;
  } catch (const std::logic_error&) {
  }
  throw ToolError(usage);
}

// KIND:US[:LEVEL_DBM] for tone and noise, ofdm:RATE:PSDU_BYTES[:LEVEL_DBM].
Segment ParseSegment(const std::string& text) {
  const std::string usage = "--segment '" + text +
                            "': write tone:US[:LEVEL_DBM], noise:US[:LEVEL_DBM] or ofdm:RATE:PSDU_BYTES[:LEVEL_DBM]";
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
  Segment segment;
  segment.kind = parts.empty() ? "" : parts[0];
  const std::size_t fields = segment.kind == "ofdm" ? 3 : 2;
  if ((segment.kind != "tone" && segment.kind != "noise" && segment.kind != "ofdm") || parts.size() < fields ||
      parts.size() > fields + 1) {
    throw ToolError(usage);
  }
  if (parts.size() == fields + 1) segment.levelDbm = Number(parts[fields], usage);
  if (segment.kind == "ofdm") {
    segment.rateMbps = Number(parts[1], usage);
    segment.psduBytes = static_cast<int>(Number(parts[2], usage));
    segment.lengthUs = OfdmPacketUs(segment.rateMbps, segment.psduBytes);
  } else {
    segment.lengthUs = Number(parts[1], usage);
    if (!(segment.lengthUs > 0.0 && segment.lengthUs <= 10000.0)) throw ToolError(usage + " (1 to 10000 us)");
  }
  return segment;
}

// An 802.11a/g packet of the modelled DUT's transmitter, with the gaps the
// generator's markers need around it. The DUT writes the packet from its
// first sample on; the file goes through a tester handle to take its gaps.
void WriteOfdmSegment(const Session& session, const Segment& segment, unsigned seed, const std::string& name) {
  ZREMU_DutTransmitter config;
  ZREMU_DutDefaults(&config);
  config.waveform = ZREMU_DUT_OFDM_BURST;
  config.ofdmRateMbps = static_cast<int>(segment.rateMbps);
  config.psduLength = segment.psduBytes;
  config.ofdmScramblerSeed = 0;
  config.levelDbm = segment.levelDbm;
  config.idleUs = 0.0;
  config.seed = seed;
  if (config.ofdmRateMbps != segment.rateMbps) {
    throw ToolError("--segment ofdm: no rate " + Fixed(segment.rateMbps, 1) + " Mbit/s in 802.11a/g (6, 9, 12, 18, 24, 36, 48, 54)");
  }
  const std::string packetFile = name + ".packet";
  if (ZREMU_DutWriteWaveform(&config, 0, packetFile.c_str()) != 0) {
    throw ToolError("--segment ofdm: " + OneLine(ZREMU_DutLastError()));
  }
  zrapiHndl& hndl = *session.Handle();
  if (hndl.LoadSignalFile(packetFile.c_str()) != 0 || hndl.capturedData == nullptr) {
    throw ToolError("cannot read back the packet written by the DUT: " + OneLine(hndl.errorText));
  }
  const zrapiCapture& packet = *hndl.capturedData;
  const int n = packet.numSamples;
  std::vector<double> re(static_cast<std::size_t>(kHeadGapSamples + n + kTailGapSamples), 0.0);
  std::vector<double> im(re.size(), 0.0);
  for (int k = 0; k < n; ++k) {
    re[static_cast<std::size_t>(kHeadGapSamples + k)] = packet.realSamples[k];
    im[static_cast<std::size_t>(kHeadGapSamples + k)] = packet.imagSamples != nullptr ? packet.imagSamples[k] : 0.0;
  }
  zrapiCapture waveform;
  waveform.AssignSamples(re.data(), im.data(), static_cast<int>(re.size()));
  waveform.sampleRate = packet.sampleRate;
  waveform.freqCenterHz = packet.freqCenterHz;
  if (waveform.Save(name.c_str()) != 0) throw ToolError("cannot write the segment file " + name);
}

}  // namespace

int RunWaveform(const WaveformOptions& options) {
  CheckWaveformOptions(options);
  std::vector<Segment> segments;
  for (const std::string& text : options.segments) segments.push_back(ParseSegment(text));
  CheckOutputPath("--out", options.out);
  CheckOutputPath("--out", fs::path(options.out).replace_extension(".txt").string());
  const std::string out = Absolute(options.out);

  Session session;
  std::vector<std::string> names;
  std::vector<double> adjust;
  std::vector<int> overlap;
  int totalUs = 0, remainingUs = 0;
  ScratchFolder scratch;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& segment = segments[i];
    const std::string name = "segment" + std::to_string(i) + ".mod";
    const unsigned seed = static_cast<unsigned>(i + 1);
    if (segment.kind == "ofdm") {
      WriteOfdmSegment(session, segment, seed, name);
    } else {
      ZREMU_BurstShape shape{};
      shape.burstSamples = static_cast<int>(segment.lengthUs * 80.0);
      shape.levelDbm = segment.levelDbm;
      shape.kind = segment.kind == "tone" ? ZREMU_BURST_TONE : ZREMU_BURST_NOISE;
      shape.toneOffsetHz = 1e6;
      shape.headGapSamples = kHeadGapSamples;
      shape.tailGapSamples = kTailGapSamples;
      shape.seed = seed;
      if (ZREMU_WriteBurstFile(name.c_str(), &shape) != 0) throw ToolError("cannot write the segment file " + name);
    }
    double lengthOut = 0, head = 0, tail = 0, papr = 0, power = 0;
    const int rc = MSWF_AddWaveform(name.c_str(), &lengthOut, &head, &tail, &papr, &power);
    if (rc != 0) throw ToolError(std::string("the waveform generator refuses segment ") + std::to_string(i) + ": " + MSWF_GetErrorString(rc));
    names.push_back(name);
    adjust.push_back(0.0);
    overlap.push_back(0);
  }
  std::vector<const char*> list;
  for (const std::string& n : names) list.push_back(n.c_str());
  const int rc = MSWF_GenerateMultiSegmentWaveform(out.c_str(), static_cast<int>(list.size()), list.data(), adjust.data(),
                                                   overlap.data(), &totalUs, &remainingUs, options.markerMode);
  MSWF_ClearAll();
  if (rc != 0) throw ToolError(std::string("writing the waveform failed: ") + MSWF_GetErrorString(rc));
  const fs::path marker = fs::path(out).replace_extension(".txt");
  if (options.json) {
    Report report;
    report.command = "waveform";
    report.Set("file", out);
    report.Set("marker_file", marker.string());
    report.Set("segments", std::to_string(segments.size()));
    report.Set("total_us", std::to_string(totalUs));
    report.Set("remaining_us", std::to_string(remainingUs));
    PrintJson(report);
  } else {
    std::printf("Wrote %s (%zu segments, %d us; %d us of generator memory left)\nMarker file %s\n", out.c_str(),
                segments.size(), totalUs, remainingUs, marker.string().c_str());
  }
  return kExitPass;
}

}  // namespace zrcli
