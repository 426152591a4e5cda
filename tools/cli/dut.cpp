#include "dut.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "control/zremu_dut.h"
#include "session.h"
#include "tool_error.h"

namespace zrcli {
namespace {

constexpr const char* kGroup = "Device under test";
constexpr const char* kImpairments = "DUT impairments (0 or absent: off)";

// The tester takes at most this many µs per packet.
constexpr double kMaxCaptureUs = 1020.0;

// An option with its default shown in --help; an impairment's default is
// "off" (the zero that turns it off is not a setting).
template <class T>
CLI::Option* Add(CLI::App& command, const std::string& name, T& value, const std::string& text,
                 const char* group) {
  CLI::Option* option = command.add_option(name, value, text)->group(group);
  return std::string(group) == kImpairments ? option->default_str("off") : option->capture_default_str();
}

// A multipath component, DELAY_NS:GAIN_DB[:PHASE_DEG].
void ParsePath(const std::string& text, double& delayNs, double& gainDb, double& phaseDeg) {
  const std::string usage = "--path '" + text + "': write DELAY_NS:GAIN_DB[:PHASE_DEG], e.g. 100:-10:45";
  std::stringstream in(text);
  std::string part;
  std::vector<double> values;
  try {
    while (std::getline(in, part, ':')) {
      std::size_t used = 0;
      values.push_back(std::stod(part, &used));
      if (used != part.size()) throw ToolError(usage);
    }
  } catch (const std::logic_error&) {
    throw ToolError(usage);
  }
  if (values.size() < 2 || values.size() > 3) throw ToolError(usage);
  delayNs = values[0];
  gainDb = values[1];
  phaseDeg = values.size() == 3 ? values[2] : 0.0;
}

// Air time of an 802.11b packet with the long preamble, µs: PLCP preamble
// and header (192 us), the PSDU at the rate, and the ramps at either end.
double DsssPacketUs(const DutOptions& dut, const Signal& signal, int octets) {
  return 192.0 + 8.0 * octets / signal.rateMbps + 2.0 * dut.dsssRampUs;
}

}  // namespace

int PsduOctets(const DutOptions& dut, const Signal& signal) {
  if (dut.psduGiven || DutKind(dut, signal) != "dsss") return dut.psduBytes;
  if (std::ceil(DsssPacketUs(dut, signal, dut.psduBytes)) + 6.0 <= kMaxCaptureUs) return dut.psduBytes;
  const double us = kMaxCaptureUs - 7.0 - DsssPacketUs(dut, signal, 0);
  return std::max(28, static_cast<int>(us * signal.rateMbps / 8.0));
}

void AddDutOptions(CLI::App& command, DutOptions& dut) {
  Add(command, "--dut", dut.waveform,
      "What the DUT transmits: ofdm (802.11a/g packets at the --rate), dsss (802.11b packets at the --rate), "
      "bt (Bluetooth DH1, 2-DH1 or 3-DH1 packets at the --rate), tone, noise, file; auto: the packets of the "
      "--standard",
      kGroup)
      ->check(CLI::IsMember({"auto", "ofdm", "dsss", "bt", "tone", "noise", "file"}));
  command.add_option("--dut-file", dut.file, "Capture file the DUT replays (with --dut file)")->group(kGroup);
  Add(command, "--level", dut.levelDbm, "DUT output level, dBm (rms over the burst)", kGroup);
  Add(command, "--cable-db", dut.cableDb,
      "Modelled cable between the DUT and the port: its loss, dB (compensate it with --loss-db)", kGroup);
  Add(command, "--port", dut.port, "Tester RF port the DUT is cabled to (2 or 3)", kGroup)
      ->check(CLI::IsMember({2, 3}));
  Add(command, "--psdu-bytes", dut.psduBytes,
      "802.11a/g and 802.11b packets: PSDU length, octets (28 to 4095, FCS included; 802.11b at 1 and 2 Mbit/s: "
      "the most that fit the capture)",
      kGroup)
      ->each([&dut](const std::string&) { dut.psduGiven = true; });
  Add(command, "--payload", dut.payload, "802.11a/g and 802.11b packets: MPDU body, random or counter", kGroup)
      ->check(CLI::IsMember({"random", "counter"}));
  Add(command, "--scrambler-seed", dut.scramblerSeed,
      "802.11a/g packets: scrambler initial state 1 to 127; 0 a new one per packet", kGroup);
  Add(command, "--bt-pattern", dut.btPattern,
      "Bluetooth packets: payload pattern prbs9, 11110000 or 10101010; auto: 11110000 at 1 Mbit/s, prbs9 at 2 "
      "and 3",
      kGroup)
      ->check(CLI::IsMember({"auto", "prbs9", "11110000", "10101010"}));
  Add(command, "--burst-us", dut.burstUs, "Burst length of tone and noise bursts, us", kGroup);
  Add(command, "--idle-us", dut.idleUs, "Gap between bursts, us", kGroup);
  Add(command, "--tone-mhz", dut.toneOffsetMHz, "Tone offset from the carrier, MHz", kGroup);
  Add(command, "--seed", dut.seed, "Seed of the DUT's payloads, noise and timing", kGroup);

  Add(command, "--cfo-khz", dut.cfoKHz, "Carrier frequency offset, kHz", kImpairments);
  Add(command, "--clock-ppm", dut.clockPpm, "Sample clock (and carrier) fast by this many ppm", kImpairments);
  Add(command, "--snr-db", dut.snrDb, "Add white noise this far below the burst level, dB", kImpairments);
  Add(command, "--snr-bw-mhz", dut.snrBandwidthMHz,
      "Bandwidth the --snr-db noise power is counted in, MHz", kImpairments)
      ->default_str("the 80 MHz capture");
  Add(command, "--spur-mhz", dut.spurOffsetMHz, "Spur offset from the carrier, MHz", kImpairments);
  Add(command, "--spur-dbc", dut.spurDbc, "Spur level relative to the burst, dBc", kImpairments);
  Add(command, "--iq-gain-db", dut.iqGainDb, "IQ modulator: Q gain relative to I, dB", kImpairments);
  Add(command, "--iq-phase-deg", dut.iqPhaseDeg, "IQ modulator: quadrature error, degrees", kImpairments);
  Add(command, "--lo-leakage-dbc", dut.loLeakageDbc, "LO leakage at the carrier relative to the burst, dBc",
      kImpairments)
      ->each([&dut](const std::string&) { dut.loLeakage = true; });
  Add(command, "--phase-noise-deg", dut.phaseNoiseDeg, "LO phase noise, rms degrees", kImpairments);
  Add(command, "--phase-noise-corner-khz", dut.phaseNoiseCornerKHz,
      "Phase noise flat to this offset, falling 20 dB/decade above, kHz", kImpairments)
      ->capture_default_str();
  Add(command, "--tilt-db", dut.tiltDb, "Spectral tilt: gain rising this many dB per 20 MHz", kImpairments);
  command.add_option("--path", dut.paths, "Multipath component DELAY_NS:GAIN_DB[:PHASE_DEG]; once per path")
      ->group(kImpairments);
  Add(command, "--ramp-us", dut.dsssRampUs, "802.11b power-on and power-off ramps, 10 % to 90 %, us", kImpairments);
  Add(command, "--bt-mod-index", dut.btModulationIndex,
      "Bluetooth GFSK modulation index (0.2 to 0.45; off: the nominal 0.32)", kImpairments);
  Add(command, "--bt-drift-khz", dut.btDriftKHz, "Bluetooth carrier drift over the packet, kHz", kImpairments);
  Add(command, "--pa-backoff-db", dut.paBackoffDb, "PA compression: rms input this far below saturation, dB",
      kImpairments)
      ->each([&dut](const std::string&) { dut.paCompression = true; });
  Add(command, "--pa-smoothness", dut.paSmoothness, "PA compression: Rapp smoothness p (with --pa-backoff-db)",
      kImpairments)
      ->capture_default_str();
}

std::string DutKind(const DutOptions& dut, const Signal& signal) {
  if (dut.waveform != "auto") return dut.waveform;
  const std::string packets = PacketKind(signal);
  return packets.empty() ? "tone" : packets;
}

std::string BluetoothPattern(const DutOptions& dut, const Signal& signal) {
  if (DutKind(dut, signal) != "bt") return "";
  if (dut.btPattern != "auto") return dut.btPattern;
  return signal.rateMbps >= 2 ? "prbs9" : "11110000";
}

void ConfigureDut(const DutOptions& dut, const Signal& signal, ZREMU_DutTransmitter& config) {
  ZREMU_DutDefaults(&config);
  const std::string kind = DutKind(dut, signal);
  if (kind == "ofdm") {
    if (signal.family != Family::kOfdm) {
      throw ToolError("--dut ofdm sends 802.11a/g packets: give --standard 11a or 11g, or --dut tone");
    }
    config.waveform = ZREMU_DUT_OFDM_BURST;
    config.ofdmRateMbps = static_cast<int>(signal.rateMbps);
    config.psduLength = PsduOctets(dut, signal);
    config.ofdmPayload = dut.payload == "counter" ? ZREMU_PAYLOAD_COUNTER : ZREMU_PAYLOAD_RANDOM;
    config.ofdmScramblerSeed = dut.scramblerSeed;
  } else if (kind == "dsss") {
    if (signal.family != Family::kDsss) {
      throw ToolError("--dut dsss sends 802.11b packets: give --standard 11b, or --dut tone");
    }
    // Long PLCP preamble (every rate has it), the chip pulse's own edges.
    config.waveform = ZREMU_DUT_DSSS_BURST;
    config.dsssRateMbps = signal.rateMbps;
    config.psduLength = PsduOctets(dut, signal);
    config.ofdmPayload = dut.payload == "counter" ? ZREMU_PAYLOAD_COUNTER : ZREMU_PAYLOAD_RANDOM;
    config.dsssRampOnUs = dut.dsssRampUs;
    config.dsssRampOffUs = dut.dsssRampUs;
  } else if (kind == "bt") {
    if (signal.family != Family::kBluetooth) {
      throw ToolError("--dut bt sends Bluetooth packets: give --standard bt, or --dut tone");
    }
    // One-slot packets fit the capture whole, so their CRC is checked.
    config.waveform = ZREMU_DUT_BLUETOOTH_BURST;
    config.btPacket = signal.rateMbps >= 3 ? ZREMU_BT_3DH1 : signal.rateMbps >= 2 ? ZREMU_BT_2DH1 : ZREMU_BT_DH1;
    config.btPayloadOctets = -1;
    const std::string pattern = BluetoothPattern(dut, signal);
    config.btPattern = pattern == "11110000"   ? ZREMU_BT_11110000
                       : pattern == "10101010" ? ZREMU_BT_10101010
                                               : ZREMU_BT_PRBS9;
    config.btModulationIndex = dut.btModulationIndex;
    config.btDriftHz = dut.btDriftKHz * 1e3;
  } else if (kind == "tone") {
    config.waveform = ZREMU_DUT_TONE_BURST;
  } else if (kind == "noise") {
    config.waveform = ZREMU_DUT_NOISE_BURST;
  } else {
    config.waveform = ZREMU_DUT_FILE_BURST;
    if (dut.file.empty()) throw ToolError("--dut file needs --dut-file FILE");
  }
  // Settings of another kind's packets would be ignored: refused.
  if (kind != "dsss" && dut.dsssRampUs != 0.0) throw ToolError("--ramp-us applies to 802.11b packets (--dut dsss) only");
  if (kind != "bt" && (dut.btPattern != "auto" || dut.btModulationIndex != 0.0 || dut.btDriftKHz != 0.0)) {
    throw ToolError("--bt-pattern, --bt-mod-index and --bt-drift-khz apply to Bluetooth packets (--dut bt) only");
  }
  config.burstUs = dut.burstUs;
  config.toneOffsetHz = dut.toneOffsetMHz * 1e6;
  config.burstFile = dut.file.c_str();
  // The modelled cable: the port sees the DUT's level less the cable's loss.
  config.levelDbm = dut.levelDbm - dut.cableDb;
  config.carrierHz = signal.freqMHz * 1e6;
  config.port = dut.port;
  config.idleUs = dut.idleUs;
  config.seed = dut.seed;

  config.cfoHz = dut.cfoKHz * 1e3;
  config.clockPpm = dut.clockPpm;
  config.addNoise = dut.snrDb != 0.0 ? 1 : 0;
  config.snrDb = dut.snrDb;
  config.snrBandwidthHz = dut.snrBandwidthMHz * 1e6;
  config.addSpur = dut.spurDbc != 0.0 ? 1 : 0;
  config.spurOffsetHz = dut.spurOffsetMHz * 1e6;
  config.spurDbc = dut.spurDbc;
  config.iqGainDb = dut.iqGainDb;
  config.iqPhaseDeg = dut.iqPhaseDeg;
  config.addDcOffset = dut.loLeakage ? 1 : 0;
  config.dcOffsetDbc = dut.loLeakageDbc;
  config.phaseNoiseRmsDeg = dut.phaseNoiseDeg;
  config.phaseNoiseCornerHz = dut.phaseNoiseCornerKHz * 1e3;
  config.tiltDb = dut.tiltDb;
  if (dut.paths.size() > ZREMU_DUT_MAX_TAPS) {
    throw ToolError("at most " + std::to_string(ZREMU_DUT_MAX_TAPS) + " --path components");
  }
  config.multipathTaps = static_cast<int>(dut.paths.size());
  for (std::size_t i = 0; i < dut.paths.size(); ++i) {
    ParsePath(dut.paths[i], config.multipathDelayNs[i], config.multipathGainDb[i], config.multipathPhaseDeg[i]);
  }
  config.addPaCompression = dut.paCompression ? 1 : 0;
  config.paBackoffDb = dut.paBackoffDb;
  config.paSmoothness = dut.paSmoothness;
}

void CheckDutSettings(const DutOptions& dut, const Signal& signal) {
  ZREMU_DutTransmitter config;
  ConfigureDut(dut, signal, config);
}

void TransmitDut(const DutOptions& dut, const Signal& signal) {
  ZREMU_DutTransmitter config;
  ConfigureDut(dut, signal, config);
  if (ZREMU_DutSetTransmitter(&config) != 0) {
    throw ToolError("the DUT refuses the setting: " + OneLine(ZREMU_DutLastError()));
  }
}

int CaptureTimeFor(const DutOptions& dut, const Signal& signal) {
  // The window opens 1 us before the trigger; 5 us more keep the falling
  // edge inside (and a few multipath echoes).
  const std::string kind = DutKind(dut, signal);
  const bool packets = kind == "ofdm" || kind == "dsss";
  // 802.11b: the long PLCP preamble and header (192 us), then the PSDU at
  // the rate.
  // Bluetooth one-slot packets: at most 376 us (3-DH1: 126 us of access
  // code and header, guard and sync, 87 octets at 3 Mbit/s, trailer).
  const int octets = PsduOctets(dut, signal);
  const double burstUs = kind == "ofdm"   ? OfdmPacketUs(signal.rateMbps, octets)
                         : kind == "dsss" ? DsssPacketUs(dut, signal, octets)
                         : kind == "bt"   ? 376.0
                                          : dut.burstUs;
  const double us = std::ceil(burstUs) + 6.0;
  if (packets && us > kMaxCaptureUs) {
    throw ToolError("a " + std::to_string(octets) + "-octet packet at " + signal.rateText + " lasts " +
                    Fixed(burstUs, 0) + " us, longer than the 1020 us the tester captures per packet: "
                    "give a smaller --psdu-bytes");
  }
  return static_cast<int>(std::clamp(us, 1.0, kMaxCaptureUs));
}

void DescribeDut(const DutOptions& dut, const Signal& signal, Report& report) {
  const std::string kind = DutKind(dut, signal);
  report.Set("dut", kind == "file" ? "file:" + dut.file : kind);
  report.Set("level_dbm", dut.levelDbm);
  report.Set("cable_db", dut.cableDb);
  report.Set("port", std::to_string(dut.port));
  report.Set("psdu_bytes", kind == "ofdm" || kind == "dsss" ? std::to_string(PsduOctets(dut, signal)) : std::string());
  report.Set("cfo_khz", dut.cfoKHz);
  report.Set("clock_ppm", dut.clockPpm);
  report.Set("snr_db", dut.snrDb);
  report.Set("spur_mhz", dut.spurOffsetMHz);
  report.Set("spur_dbc", dut.spurDbc);
  report.Set("iq_gain_db", dut.iqGainDb);
  report.Set("iq_phase_deg", dut.iqPhaseDeg);
  report.Set("lo_leakage_dbc", dut.loLeakage ? Fixed(dut.loLeakageDbc, 1) : std::string());
  report.Set("phase_noise_deg", dut.phaseNoiseDeg);
  report.Set("tilt_db", dut.tiltDb);
  std::string paths;
  for (const std::string& p : dut.paths) paths += (paths.empty() ? "" : " ") + p;
  report.Set("paths", paths);
  report.Set("ramp_us", dut.dsssRampUs);
  report.Set("bt_mod_index", dut.btModulationIndex);
  report.Set("bt_drift_khz", dut.btDriftKHz);
  report.Set("pa_backoff_db", dut.paCompression ? Fixed(dut.paBackoffDb, 1) : std::string());
}

}  // namespace zrcli
