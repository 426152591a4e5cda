// The LE dirty-packet playback with real packets: the waveform the virtual
// tester writes, played through ZR6050EXT_VsgPlayBluetoothDirtyPacket, holds
// in each of its 20 packet segments an LE packet that a receiver counts
// (the Bluetooth analyser stands in for the DUT's receiver: preamble,
// access address, CRC-24), with its set-up's carrier offset.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bluetooth/bt_analysis.h"
#include "control/zremu_waveform.h"
#include "files/capture_file.h"
#include "support/tester_fixture.h"
#include "zr6050ext/zr6050ext.h"

namespace {

namespace fs = std::filesystem;

class LeDirtyPacket : public TesterFixture {};

TEST_F(LeDirtyPacket, PlaysTwentyPacketsAReceiverCounts) {
  fs::create_directories("Waveforms_ZR6050Ext");
  const std::string file = (fs::path("Waveforms_ZR6050Ext") / "BT_LE_DirtyPacket.mod").string();
  ASSERT_EQ(ZREMU_WriteLeDirtyPacketWaveform(file.c_str()), 0);
  ASSERT_EQ(ZR6050EXT_VsgPlayBluetoothDirtyPacket(2426.0, -70.0, 2, nullptr), 0) << LastErr();
  ASSERT_EQ(ZREMU_GeneratorSegmentCount(), 21);

  zrapiCapture waveform;
  std::string error;
  ASSERT_EQ(emu::LoadCaptureFile(file.c_str(), waveform, error), 0) << error;
  int received = 0;
  for (int position = 0; position < 20; ++position) {
    int segment = -1;
    long long start = 0;
    long long length = 0;
    ASSERT_EQ(ZREMU_GeneratorSegment(position, &segment, &start, &length), 0);
    const auto r = emu::bt::AnalyseBluetooth(waveform.realSamples + start, waveform.imagSamples + start,
                                             static_cast<std::size_t>(length), 80e6, emu::bt::kRateLe1M, 0);
    ASSERT_TRUE(r.le) << "segment " << segment;
    if (r.le->crcOk.value_or(false)) ++received;
    double offsetHz = 0.0;
    double index = 0.0;
    ASSERT_EQ(ZREMU_LeDirtySetup(segment % 10, &offsetHz, &index, nullptr, nullptr), 0);
    std::printf("segment %d: f0 %.1f kHz (set-up %.1f kHz), CRC %s\n", segment, r.le->f0Hz / 1e3, offsetHz / 1e3,
                r.le->crcOk.value_or(false) ? "good" : "bad");
    EXPECT_NEAR(r.le->f0Hz, offsetHz, 1.5e3) << "segment " << segment;
  }
  EXPECT_EQ(received, 20);
  // The closing segment is silent: nothing to count.
  int segment = -1;
  long long start = 0;
  long long length = 0;
  ASSERT_EQ(ZREMU_GeneratorSegment(20, &segment, &start, &length), 0);
  EXPECT_THROW(emu::bt::AnalyseBluetooth(waveform.realSamples + start, waveform.imagSamples + start,
                                         static_cast<std::size_t>(length), 80e6, emu::bt::kRateLe1M, 0),
               std::exception);
}

}  // namespace
