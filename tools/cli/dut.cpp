#include "dut.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>

#include "control/zremu_dut.h"
#include "session.h"
#include "tool_error.h"

namespace zrcli {

void AddDutOptions(CLI::App& command, DutOptions& dut) {
  command.add_option("--dut", dut.waveform, "What the DUT transmits: tone, noise or file")
      ->check(CLI::IsMember({"tone", "noise", "file"}))
      ->capture_default_str()
      ->group("Device under test");
  command.add_option("--dut-file", dut.file, "Capture file the DUT replays (with --dut file)")
      ->group("Device under test");
  command.add_option("--level", dut.levelDbm, "DUT output level, dBm (rms over the burst)")
      ->capture_default_str()->group("Device under test");
  command.add_option("--port", dut.port, "Tester RF port the DUT is cabled to (2 or 3)")
      ->check(CLI::IsMember({2, 3}))->capture_default_str()->group("Device under test");
  command.add_option("--burst-us", dut.burstUs, "Burst length of tone and noise bursts, us")
      ->capture_default_str()->group("Device under test");
  command.add_option("--idle-us", dut.idleUs, "Gap between bursts, us")
      ->capture_default_str()->group("Device under test");
  command.add_option("--tone-mhz", dut.toneOffsetMHz, "Tone offset from the carrier, MHz")
      ->capture_default_str()->group("Device under test");
  command.add_option("--cfo-khz", dut.cfoKHz, "Carrier frequency offset, kHz")
      ->capture_default_str()->group("Device under test");
  command.add_option("--snr-db", dut.snrDb, "Add white noise this far below the burst level, dB (0: none)")
      ->capture_default_str()->group("Device under test");
  command.add_option("--spur-mhz", dut.spurOffsetMHz, "Spur offset from the carrier, MHz")
      ->capture_default_str()->group("Device under test");
  command.add_option("--spur-dbc", dut.spurDbc, "Spur level relative to the burst, dBc (0: no spur)")
      ->capture_default_str()->group("Device under test");
  command.add_option("--seed", dut.seed, "Seed of the DUT's noise and timing")
      ->capture_default_str()->group("Device under test");
}

void TransmitDut(const DutOptions& dut, const Signal& signal) {
  ZREMU_DutTransmitter config;
  ZREMU_DutDefaults(&config);
  if (dut.waveform == "tone") {
    config.waveform = ZREMU_DUT_TONE_BURST;
  } else if (dut.waveform == "noise") {
    config.waveform = ZREMU_DUT_NOISE_BURST;
  } else {
    config.waveform = ZREMU_DUT_FILE_BURST;
    if (dut.file.empty()) throw ToolError("--dut file needs --dut-file FILE");
  }
  config.burstUs = dut.burstUs;
  config.toneOffsetHz = dut.toneOffsetMHz * 1e6;
  config.burstFile = dut.file.c_str();
  config.levelDbm = dut.levelDbm;
  config.carrierHz = signal.freqMHz * 1e6;
  config.port = dut.port;
  config.idleUs = dut.idleUs;
  config.cfoHz = dut.cfoKHz * 1e3;
  config.addNoise = dut.snrDb != 0.0 ? 1 : 0;
  config.snrDb = dut.snrDb;
  config.addSpur = dut.spurDbc != 0.0 ? 1 : 0;
  config.spurOffsetHz = dut.spurOffsetMHz * 1e6;
  config.spurDbc = dut.spurDbc;
  config.seed = dut.seed;
  if (ZREMU_DutSetTransmitter(&config) != 0) {
    throw ToolError("the DUT refuses the setting: " + OneLine(ZREMU_DutLastError()));
  }
}

int CaptureTimeFor(const DutOptions& dut) {
  // The window opens 1 us before the trigger; 5 us more keep the falling
  // edge inside, and the tester takes at most 1020 us per packet.
  const double us = std::ceil(dut.burstUs) + 6.0;
  return static_cast<int>(std::clamp(us, 1.0, 1020.0));
}

void DescribeDut(const DutOptions& dut, Report& report) {
  report.Set("dut", dut.waveform == "file" ? "file:" + dut.file : dut.waveform);
  report.Set("level_dbm", dut.levelDbm);
  report.Set("port", std::to_string(dut.port));
  report.Set("cfo_khz", dut.cfoKHz);
  report.Set("snr_db", dut.snrDb);
  report.Set("spur_mhz", dut.spurOffsetMHz);
  report.Set("spur_dbc", dut.spurDbc);
}

}  // namespace zrcli
