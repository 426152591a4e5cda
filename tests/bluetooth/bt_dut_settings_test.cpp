// The Bluetooth settings of the modelled DUT: what it refuses, with the
// setting named, and the waveform file it writes for the generator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bluetooth/bt_analysis.h"
#include "control/zremu_control.h"
#include "control/zremu_dut.h"
#include "files/capture_file.h"

namespace {

TEST(BluetoothDut, RefusesSettingsOutsideTheirRanges) {
  ZREMU_Reset();
  ZREMU_DutTransmitter good;
  ZREMU_DutDefaults(&good);
  good.waveform = ZREMU_DUT_BLUETOOTH_BURST;
  good.carrierHz = 2402e6;
  ASSERT_EQ(ZREMU_DutSetTransmitter(&good), 0) << ZREMU_DutLastError();
  struct Case {
    const char* setting;
    void (*change)(ZREMU_DutTransmitter&);
  };
  const Case cases[] = {
      {"btPacket", [](ZREMU_DutTransmitter& c) { c.btPacket = 11; }},
      {"btPayloadOctets", [](ZREMU_DutTransmitter& c) { c.btPayloadOctets = 28; }},  // DH1 carries 27
      {"btPayloadOctets", [](ZREMU_DutTransmitter& c) { c.btPayloadOctets = -2; }},
      {"btPattern", [](ZREMU_DutTransmitter& c) { c.btPattern = 3; }},
      {"btModulationIndex", [](ZREMU_DutTransmitter& c) { c.btModulationIndex = 0.5; }},  // BR: 0.2 to 0.45
      {"btModulationIndex", [](ZREMU_DutTransmitter& c) {
         c.btPacket = ZREMU_BT_LE1M;
         c.btModulationIndex = 0.32;  // LE: 0.4 to 0.6
       }},
      {"btDriftHz", [](ZREMU_DutTransmitter& c) { c.btDriftHz = 250e3; }},
      {"btDriftRateHz", [](ZREMU_DutTransmitter& c) { c.btDriftRateHz = -1.0; }},
      {"btSymbolTimingPpm", [](ZREMU_DutTransmitter& c) { c.btSymbolTimingPpm = 150.0; }},
      {"btEdrRelativePowerDb", [](ZREMU_DutTransmitter& c) { c.btEdrRelativePowerDb = 11.0; }},
      {"btUap", [](ZREMU_DutTransmitter& c) { c.btUap = 256; }},
  };
  for (const Case& c : cases) {
    ZREMU_DutTransmitter bad = good;
    c.change(bad);
    EXPECT_EQ(ZREMU_DutSetTransmitter(&bad), 1) << c.setting;
    EXPECT_NE(std::string(ZREMU_DutLastError()).find(c.setting), std::string::npos) << ZREMU_DutLastError();
  }
  // Every packet type with its largest payload is accepted.
  for (int packet = ZREMU_BT_DH1; packet <= ZREMU_BT_LE2M; ++packet) {
    ZREMU_DutTransmitter c = good;
    c.btPacket = packet;
    EXPECT_EQ(ZREMU_DutSetTransmitter(&c), 0) << packet << ": " << ZREMU_DutLastError();
  }
}

}  // namespace

// The generator plays what the DUT would send: its waveform file holds the
// packet at the DUT's level, which the analyser decodes.
TEST(BluetoothDut, WaveformFileHoldsThePacket) {
  ZREMU_Reset();
  ZREMU_DutTransmitter c;
  ZREMU_DutDefaults(&c);
  c.waveform = ZREMU_DUT_BLUETOOTH_BURST;
  c.btPacket = ZREMU_BT_2DH1;
  c.levelDbm = -20.0;
  c.idleUs = 50.0;
  ASSERT_EQ(ZREMU_DutWriteWaveform(&c, 3, "bt_2dh1.mod"), 0) << ZREMU_DutLastError();
  zrapiCapture file;
  std::string error;
  ASSERT_EQ(emu::LoadCaptureFile("bt_2dh1.mod", file, error), 0) << error;
  // The file starts with the packet: give the analyser a quiet lead.
  std::vector<double> re(800, 0.0);
  std::vector<double> im(800, 0.0);
  re.insert(re.end(), file.realSamples, file.realSamples + file.numSamples);
  im.insert(im.end(), file.imagSamples, file.imagSamples + file.numSamples);
  const auto r = emu::bt::AnalyseBluetooth(re.data(), im.data(), re.size(), 80e6, 0.0, 0);
  EXPECT_EQ(r.analysisType, "EDR 2-DH1");
  EXPECT_EQ(r.payloadErrors.value_or(-1), 0);
  EXPECT_NEAR(r.bursts.at(0).averageDbm, -20.0, 0.3);
  EXPECT_NEAR(r.freqEstHz, 0.0, 1e3);
}
