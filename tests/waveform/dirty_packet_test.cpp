// The Bluetooth LE dirty-packet playback: its marker file, step table,
// waveform list and the failures along the way.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "control/zremu_control.h"
#include "control/zremu_waveform.h"
#include "waveform/waveform_generator.h"
#include "instrument/instrument_state.h"
#include "support/test_data.h"
#include "support/waveform_fixture.h"
#include "waveform/dirty_packet_playback.h"
#include "waveform/waveform_list.h"
#include "zr6050ext/zr6050ext.h"


namespace {

namespace fs = std::filesystem;

// 20 packet segments of 100000 samples and the 48800-sample closing segment.
constexpr int kDirtyPacketSamples = 2048800;

// "v,v,...,v", count times.
std::string Repeat(const std::string& value, int count) {
  // Zero or a negative count gives an empty string; for example Repeat("-40", 3) gives
  // "-40,-40,-40".
  std::string list;
  for (int k = 0; k < count; ++k) list += (k == 0 ? "" : ",") + value;
  return list;
}

// Paths in the expected strings use the platform separator, so the comparisons hold on Windows and
// POSIX alike.
std::string Separator() { return std::string(1, static_cast<char>(fs::path::preferred_separator)); }

TEST(DirtyPacketMarkerFile, IsTheFixedFortyThreeLines) {
  const std::string expected = ReadTestData("waveform/bt_le_dirty_packet.txt");
  ASSERT_FALSE(expected.empty());
  // Compares line by line first, so a mismatch names the differing line, then as whole texts,
  // which also catches a missing or extra final newline that SplitLines does not show.
  EXPECT_EQ(SplitLines(zr6050ext::DirtyPacketMarkerText()), SplitLines(expected));
  EXPECT_EQ(zr6050ext::DirtyPacketMarkerText(), expected);
}

// Segments 0..19 each followed by the closing segment 20, until 30 segment
// steps (1500 packets) have been played: 59 steps, whatever the number of
// packet segments per pass.
TEST(DirtyPacketSteps, AlternateSegmentAndClosingSteps) {
  for (int segments : {20, 7, 1}) {
    zr6050ext::PlaybackSteps steps;
    ASSERT_TRUE(zr6050ext::BuildDirtyPacketSteps(segments, -40.0, 3, steps));
    // 30 segment steps with a closing step between each pair make 30 + 29 = 59.
    ASSERT_EQ(steps.Size(), 59) << segments;
    for (int s = 0; s < steps.Size(); ++s) {
      const auto k = static_cast<std::size_t>(s);
      const bool closing = s % 2 == 1;
      // Even steps cycle through the packet segments and odd steps use the index just past them;
      // with 7 segments, step 16 plays segment 8 % 7 = 1 and step 17 plays segment 7.
      EXPECT_EQ(steps.waveformIndex[k], closing ? segments : (s / 2) % segments) << s;
      EXPECT_EQ(steps.packetCount[k], closing ? 1 : 25) << s;
      EXPECT_EQ(steps.startLevelDbm[k], -40.0);
      EXPECT_EQ(steps.stopLevelDbm[k], -40.0);
      EXPECT_EQ(steps.stepDb[k], 0.0);
      EXPECT_EQ(steps.vsgPort[k], 3);
    }
  }
  zr6050ext::PlaybackSteps none;
  // With no packet segments there is nothing to cycle through, so the build is refused.
  EXPECT_FALSE(zr6050ext::BuildDirtyPacketSteps(0, -40.0, 3, none));
}

class DirtyPacketTest : public WaveformFixture {
 protected:
  static void WriteDefaultWaveform() {
    // The default file goes in this folder under the run directory, and the tone is as long as the
    // 21 segments together.
    fs::create_directories("Waveforms_ZR6050Ext");
    Burst("Waveforms_ZR6050Ext" + Separator() + "BT_LE_DirtyPacket.mod", Tone(-20.0, 0, kDirtyPacketSamples, 0));
  }
  static std::string JournalOf(const char* operation) {
    // Null means the operation was not journaled; the placeholder keeps a failed comparison
    // readable.
    const char* args = ZREMU_JournalLast(operation);
    return args != nullptr ? args : "(not called)";
  }
};

TEST_F(DirtyPacketTest, PlaysTheFixedSequenceFromTheDefaultFile) {
  WriteDefaultWaveform();
  // nullptr selects the default waveform file written above.
  ASSERT_EQ(ZR6050EXT_VsgPlayBluetoothDirtyPacket(2426.0, -40.0, 2, nullptr), 0) << LastErr();

  EXPECT_EQ(JournalOf("ZREXT_LoadMultiSegmentWaveFile"),
            "modFile=Waveforms_ZR6050Ext" + Separator() + "BT_LE_DirtyPacket.mod; markerFile=BT_LE_DirtyPacket.txt");
  EXPECT_EQ(ZREMU_GeneratorSegmentCount(), 21);  // the 43 marker lines were read
  // The marker file written for the load is gone once the call returns.
  EXPECT_FALSE(fs::exists("BT_LE_DirtyPacket.txt"));

  // Builds the expected step lists. The first pass gives 0,20,1,20,...,19,20 (40 steps), and the
  // second gives 0,20,...,8,20,9, stopping before a closing step after segment 9 (19 steps), 59 in
  // all.
  std::string indexes;
  std::string counts;
  for (int pass = 0; pass < 2; ++pass) {
    for (int j = 0; j < (pass == 0 ? 20 : 10); ++j) {
      indexes += (indexes.empty() ? "" : ",") + std::to_string(j);
      counts += counts.empty() ? "25" : ",25";
      if (pass == 1 && j == 9) break;
      indexes += ",20";
      counts += ",1";
    }
  }
  EXPECT_EQ(JournalOf("ZREXT_MpsRxPer_PB"), "waveformIndex=[" + indexes + "]; startLevelDbm=[" + Repeat("-40", 59) +
                                               "]; stopLevelDbm=[" + Repeat("-40", 59) + "]; stepDb=[" +
                                               Repeat("0", 59) + "]; packetCount=[" + counts + "]; vsgPort=[" +
                                               Repeat("2", 59) + "]; stepCount=59; perSetting=50; mode=1; resultsMode=1");

  const auto& files = zr6050ext::ListFiles();
  // Index 10 starts again at LETestRun1ab, and the paths are relative to the parent of the run
  // folder.
  ASSERT_EQ(files.size(), 20u);
  const std::string folder = ".." + Separator() + "Waveforms_ZR6050Ext" + Separator();
  EXPECT_EQ(files[0], folder + "LETestRun1ab.mod");
  EXPECT_EQ(files[9], folder + "LETestRun10ab.mod");
  EXPECT_EQ(files[10], folder + "LETestRun1ab.mod");
  EXPECT_EQ(zr6050ext::StoredWaveformCount(), 0);
  // Playback at 2426 MHz, with the generator on port 2 and the analyser on port 3.
  ExpectAppliedPlayback(2426e6, 2, 3, -40.0);
}

TEST_F(DirtyPacketTest, RefusedBeforeAnySettingChanges) {
  const struct {
    int vsgPort;
    double freqMHz;
    double powerDbm;
    int code;
    const char* message;
  } cases[] = {
      {1, 2426.0, -40.0, 16,
       "Error: For using this function (ZR6050EXT_VsgPlayBluetoothDirtyPacket), VSG have to be on left port or right "
       "port\n"},
      {3, 2426.0, NAN, 12, "Error: powerDbm should be a finite number\n"},
      {3, -INFINITY, -40.0, 12, "Error: rfFreqMHz should be a finite number\n"},
  };
  // A known port is set first, so each refused case can show it untouched.
  hndl->generatorSettings.vsg[0].port = 3;
  for (const auto& c : cases) {
    // Cleared for each case, so the journal size counts only this call's operations.
    ZREMU_ClearJournal();
    EXPECT_EQ(ZR6050EXT_VsgPlayBluetoothDirtyPacket(c.freqMHz, c.powerDbm, c.vsgPort, nullptr), c.code);
    EXPECT_EQ(LastErr(), c.message);
    EXPECT_EQ(ZREMU_JournalSize(), 0);
    EXPECT_EQ(hndl->generatorSettings.vsg[0].port, 3);
    EXPECT_FALSE(fs::exists("BT_LE_DirtyPacket.txt"));
  }
}

TEST_F(DirtyPacketTest, FailuresAlongTheWay) {
  int index = -1;
  // One entry is added beforehand, so a failure before the list is refilled leaves the size at 1.
  ASSERT_EQ(zr6050ext::ListAdd("kept.mod", 0.0, 0.0, &index), 0);

  ZREMU_InjectFault("SetTxRx", 2, "attenuator fault", 0);
  // The injected SetTxRx fault comes back as 1002, with its own text as the last error.
  EXPECT_EQ(ZR6050EXT_VsgPlayBluetoothDirtyPacket(2426.0, -40.0, 3, nullptr), 1002);
  EXPECT_EQ(LastErr(), "attenuator fault");
  EXPECT_EQ(zr6050ext::ListFiles().size(), 1u);

  fs::create_directories("BT_LE_DirtyPacket.txt");  // the marker file cannot be created
  EXPECT_EQ(ZR6050EXT_VsgPlayBluetoothDirtyPacket(2426.0, -40.0, 3, nullptr), 14);
  EXPECT_EQ(LastErr(),
            "Error: ZR6050EXT_VsgPlayBluetoothDirtyPacket() Fails to create multi segment information file\n");
  // The list is still untouched after this failure too.
  EXPECT_EQ(zr6050ext::ListFiles().size(), 1u);
  fs::remove("BT_LE_DirtyPacket.txt");

  // No waveform file: code 1 with the load's message; the list was refilled.
  EXPECT_EQ(ZR6050EXT_VsgPlayBluetoothDirtyPacket(2426.0, -40.0, 3, "absent.mod"), 1);
  // rfind at 0 checks only the prefix, since the load's own error text follows it.
  EXPECT_EQ(LastErr().rfind("[ZRapiExt] Error: Fails to load multi segment file\nlastErr: ", 0), 0u) << LastErr();
  EXPECT_FALSE(fs::exists("BT_LE_DirtyPacket.txt"));
  // The list holds 20 entries even though the load failed, so it is refilled before loading.
  EXPECT_EQ(zr6050ext::ListFiles().size(), 20u);

  WriteDefaultWaveform();
  // With the default file back in place, the call gets past the load, so the injected fault fails
  // the sequence run instead.
  ZREMU_InjectFault("ZREXT_MpsRxPer_PB", 6, "sequencer busy", 0);
  EXPECT_EQ(ZR6050EXT_VsgPlayBluetoothDirtyPacket(2426.0, -40.0, 3, nullptr), 2006);
  EXPECT_EQ(LastErr(),
            "[ZRapiExt] Error: ZR6050EXT_VsgPlayBluetoothDirtyPacket() fails to transmit the desired bluetooth dirty "
            "packet\nlastErr: sequencer busy\n");
  // The marker file is gone after this failure as well.
  EXPECT_FALSE(fs::exists("BT_LE_DirtyPacket.txt"));
}

}  // namespace
