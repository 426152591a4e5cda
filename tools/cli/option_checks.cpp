#include "option_checks.h"

#include <cmath>
#include <cstdio>

#include "tool_error.h"

namespace zrcli {
namespace {

std::string Shown(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The tester's analyser takes reference levels from -60 to +30 dBm and sets
// its reference 10 dB above the power the station expects; its generator
// sends 0 to -95 dBm.
constexpr double kExpectMinDbm = -70.0, kExpectMaxDbm = 20.0;

void CheckDut(const DutOptions& d) {
  CheckRange("--level", d.levelDbm, -150.0, 40.0, "dBm");
  CheckRange("--cable-db", d.cableDb, 0.0, 60.0, "dB");
  CheckRange("--burst-us", d.burstUs, 1.0, 100000.0, "us");
  CheckRange("--idle-us", d.idleUs, 0.0, 10e6, "us");
  CheckRange("--tone-mhz", d.toneOffsetMHz, -39.9, 39.9, "MHz");
  CheckRange("--psdu-bytes", d.psduBytes, 28, 4095, "octets");
  CheckRange("--scrambler-seed", d.scramblerSeed, 0, 127, "");
  CheckRange("--cfo-khz", d.cfoKHz, -1000.0, 1000.0, "kHz");
  if (d.btModulationIndex != 0.0) CheckRange("--bt-mod-index", d.btModulationIndex, 0.2, 0.45, "");
  CheckRange("--ramp-us", d.dsssRampUs, 0.0, 10.0, "us");
  CheckRange("--bt-drift-khz", d.btDriftKHz, -200.0, 200.0, "kHz");
  CheckRange("--clock-ppm", d.clockPpm, -200.0, 200.0, "ppm");
  CheckRange("--snr-db", d.snrDb, -50.0, 100.0, "dB");
  if (d.snrBandwidthMHz != 0.0) CheckRange("--snr-bw-mhz", d.snrBandwidthMHz, 0.001, 80.0, "MHz");
  CheckRange("--spur-mhz", d.spurOffsetMHz, -39.9, 39.9, "MHz");
  CheckRange("--spur-dbc", d.spurDbc, -100.0, 40.0, "dBc");
  CheckRange("--iq-gain-db", d.iqGainDb, -6.0, 6.0, "dB");
  CheckRange("--iq-phase-deg", d.iqPhaseDeg, -30.0, 30.0, "degrees");
  CheckRange("--lo-leakage-dbc", d.loLeakageDbc, -100.0, 0.0, "dBc");
  CheckRange("--phase-noise-deg", d.phaseNoiseDeg, 0.0, 30.0, "degrees rms");
  CheckRange("--phase-noise-corner-khz", d.phaseNoiseCornerKHz, 1.0, 10000.0, "kHz");
  CheckRange("--tilt-db", d.tiltDb, -20.0, 20.0, "dB per 20 MHz");
  CheckRange("--pa-backoff-db", d.paBackoffDb, -10.0, 40.0, "dB");
  CheckRange("--pa-smoothness", d.paSmoothness, 0.5, 20.0, "");
}

}  // namespace

void CheckRange(const std::string& option, double value, double min, double max, const std::string& unit) {
  if (std::isfinite(value) && value >= min && value <= max) return;
  throw ToolError(option + " " + Shown(value) + " is outside " + Shown(min) + " to " + Shown(max) +
                  (unit.empty() ? "" : " " + unit));
}

void CheckMeasureOptions(const MeasureOptions& o) {
  CheckRange("--packets", o.packets, 1, 255, "packets");
  if (o.captureUs != 0) CheckRange("--capture-us", o.captureUs, 1, 1020, "us");
  CheckRange("--trigger-db", o.triggerDb, -60.0, 0.0, "dB");
  if (o.expectSet) CheckRange("--expect-dbm", o.expectDbm, kExpectMinDbm, kExpectMaxDbm, "dBm");
  CheckRange("--power-tol-db", o.powerTolDb, 0.0, 30.0, "dB");
  CheckDut(o.dut);
  // Without --expect-dbm the analyser expects the DUT's own level.
  if (!o.expectSet && o.playFile.empty()) {
    if (!(o.dut.levelDbm >= kExpectMinDbm && o.dut.levelDbm <= kExpectMaxDbm)) {
      throw ToolError("--level " + Shown(o.dut.levelDbm) + " is outside -70 to 20 dBm, the levels the analyser "
                      "measures (give --expect-dbm for a level the station expects instead)");
    }
  }
}

void CheckPerOptions(const PerOptions& o) {
  CheckRange("--start", o.startDbm, -95.0, 0.0, "dBm");
  CheckRange("--stop", o.stopDbm, -95.0, 0.0, "dBm");
  CheckRange("--step", o.stepDb, 0.1, 50.0, "dB");
  if (std::fabs(o.startDbm - o.stopDbm) > 50.0) {
    throw ToolError("--start " + Shown(o.startDbm) + " and --stop " + Shown(o.stopDbm) + " are more than 50 dB apart");
  }
  CheckRange("--packets", o.packets, 1, 10000, "packets per level");
  CheckRange("--noise-figure", o.noiseFigureDb, 0.0, 30.0, "dB");
  if (o.sensitivityDbm != 0.0) CheckRange("--sensitivity", o.sensitivityDbm, -110.0, -20.0, "dBm");
}

void CheckWaveformOptions(const WaveformOptions& o) {
  if (o.segments.empty()) throw ToolError("waveform needs at least one --segment (nothing written)");
  if (o.markerMode != 0 && o.markerMode != 1) CheckRange("--marker-mode", o.markerMode, 0, 1, "");
}

}  // namespace zrcli
