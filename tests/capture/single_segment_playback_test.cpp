// Loading a multi-segment waveform into the generator, playing one segment
// at a frequency, level and port, and stopping it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "control/zremu_control.h"
#include "control/zremu_waveform.h"
#include "instrument/instrument_state.h"
#include "support/waveform_fixture.h"
#include "zr6050ext/zr6050ext.h"

namespace {

constexpr const char* kPlayPortMessage =
    "Error: For using this function (ZR6050EXT_VsgSingleSegmentPlay), VSG have to be on left port or right port\n";

class PlaybackTest : public WaveformFixture {
 protected:
  // One tone burst and a layout-1 marker file naming it segment 0.
  void LoadOneSegment() {
    Burst("one.mod", Tone(-10.0, 840, 14800, 360));
    std::FILE* f = std::fopen("one.txt", "w");
    ASSERT_NE(f, nullptr);
    std::fputs("L2_TX_MARKER_CLR_I14\nL1_VSG_REG_PRS_MLT_SET=0x7E00,0x00000128,0x00003CB8,0x00000100,0x00000000\n", f);
    std::fclose(f);
    ASSERT_EQ(ZR6050EXT_LoadMultiSegmentWaveFile("one.mod", "one.txt"), 0) << LastErr();
  }
};

TEST_F(PlaybackTest, PlaysAndStopsALoadedSegment) {
  LoadOneSegment();
  ASSERT_EQ(ZR6050EXT_VsgSingleSegmentPlay(0, 7, 2442.0, -35.5, 3), 0) << LastErr();
  EXPECT_EQ(ZREMU_GeneratorPlayingSegment(), 0);
  EXPECT_STREQ(ZREMU_JournalLast("ZREXT_VsgSingleSegmentPlay"), "segment=0; repeatCount=7");
  // What SetTxRx applied: generator and analyser on 2442 MHz, opposite ports.
  ExpectAppliedPlayback(2442000000.0, 3, 2, -35.5);
  ASSERT_EQ(ZR6050EXT_VsgSingleSegmentStop(), 0);
  EXPECT_EQ(ZREMU_GeneratorPlayingSegment(), -1);
}

// Only port 1 is refused by the library; the analyser goes to port 3 for a
// generator on port 2 and to port 2 otherwise, and the tester refuses ports
// that are not RF ports.
TEST_F(PlaybackTest, AnalyserTakesTheOtherPort) {
  const struct {
    int vsgPort;
    int analyserPort;
    bool refusedBySetTxRx;
  } cases[] = {{2, 3, false}, {3, 2, false}, {0, 2, true}, {4, 2, true}};
  for (const auto& c : cases) {
    ZREMU_ClearJournal();
    const int code = ZR6050EXT_VsgSingleSegmentPlay(0, 0, 2412.0, -20.0, c.vsgPort);
    EXPECT_EQ(hndl->generatorSettings.vsg[0].port, c.vsgPort);
    EXPECT_EQ(hndl->receiverSettings.vsa[0].port, c.analyserPort);
    EXPECT_EQ(ZREMU_JournalCount("SetTxRx"), 1);
    if (!c.refusedBySetTxRx) {
      EXPECT_EQ(code, 2006);  // nothing loaded to play
      EXPECT_EQ(LastErr(), "Error: Fails to play or load the the wave\n");
    } else {
      EXPECT_GT(code, 1000);
      EXPECT_LT(code, 2000);
      EXPECT_EQ(LastErr(), std::string(hndl->errorText));
      EXPECT_NE(LastErr().find("generator port"), std::string::npos) << LastErr();
    }
  }
}

TEST_F(PlaybackTest, RefusedArgumentsChangeNoSetting) {
  hndl->generatorSettings.rfFreqHz = 2412e6;
  hndl->generatorSettings.vsg[0].port = 2;
  const struct {
    int vsgPort;
    double freqMHz;
    double powerDbm;
    int code;
    const char* message;
  } cases[] = {{1, 2442.0, -10.0, 16, kPlayPortMessage},
               {3, NAN, -10.0, 12, "Error: freqMHz should be a finite number\n"},
               {3, 2442.0, INFINITY, 12, "Error: powerDbm should be a finite number\n"}};
  for (const auto& c : cases) {
    ZREMU_ClearJournal();
    EXPECT_EQ(ZR6050EXT_VsgSingleSegmentPlay(0, 0, c.freqMHz, c.powerDbm, c.vsgPort), c.code);
    EXPECT_EQ(LastErr(), c.message);
    EXPECT_EQ(hndl->generatorSettings.rfFreqHz, 2412e6);
    EXPECT_EQ(hndl->generatorSettings.vsg[0].port, 2);
    EXPECT_EQ(ZREMU_JournalSize(), 0);
  }
}

TEST_F(PlaybackTest, FailuresOfTheExtensionApi) {
  EXPECT_EQ(ZR6050EXT_LoadMultiSegmentWaveFile("absent.mod", "absent.txt"), 2005);
  EXPECT_EQ(LastErr().rfind("[ZRapiExt] Error: Fails to load multi segment file\nlastErr: ", 0), 0u) << LastErr();
  EXPECT_NE(LastErr().find("absent.mod"), std::string::npos);

  LoadOneSegment();
  ZREMU_InjectFault("SetTxRx", 3, "synthesiser unlocked", 0);
  EXPECT_EQ(ZR6050EXT_VsgSingleSegmentPlay(0, 0, 2442.0, -10.0, 2), 1003);
  EXPECT_EQ(LastErr(), "synthesiser unlocked");
  EXPECT_EQ(hndl->generatorSettings.rfFreqHz, 2442e6);  // written before the failing SetTxRx

  ZREMU_InjectFault("ZREXT_VsgSingleSegmentStop", 6, "busy", 0);
  EXPECT_EQ(ZR6050EXT_VsgSingleSegmentStop(), 2006);
  EXPECT_EQ(LastErr(), "Error: Fails to stop playing the single segment\n");

  ZR6050EXT_Terminate();
  EXPECT_EQ(ZR6050EXT_VsgSingleSegmentStop(), 1);
  EXPECT_EQ(ZR6050EXT_LoadMultiSegmentWaveFile("one.mod", "one.txt"), 1);
}

}  // namespace
