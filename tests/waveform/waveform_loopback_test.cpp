// A finalized multi-segment waveform played segment by segment in loopback,
// captured by the library's multi-packet capture and power-analysed: every
// burst arrives at the output level it was played at.
#include <gtest/gtest.h>

#include <string>

#include "support/waveform_fixture.h"
#include "zr6050ext/zr6050ext.h"

namespace {

class WaveformLoopbackTest : public WaveformFixture {};

TEST_F(WaveformLoopbackTest, EachSegmentAtItsLevel) {
  // Three bursts of 14800 samples (185 us) with the same gaps; the file
  // levels do not matter, the output level does.
  Burst("tone.mod", Tone(-10.0, 840, 14800, 360));
  Burst("noise.mod", Noise(-25.0, 840, 14800, 360, 11));
  Burst("loud.mod", Tone(3.0, 840, 14800, 360));
  int index = -1;
  ASSERT_EQ(ZR6050EXT_NewMultiSegmentWaveform(), 0);
  for (const char* file : {"tone.mod", "noise.mod", "loud.mod"}) {
    ASSERT_EQ(ZR6050EXT_AddWaveform(file, &index), 0) << LastErr();
  }
  ASSERT_EQ(ZR6050EXT_FinalizeMultiSegmentWaveform(), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_DBG_EnableLoopbackTest(1), 0);

  const double levelsDbm[] = {-12.0, -31.5, 4.0};
  constexpr int kPackets = 3;
  for (unsigned segment = 0; segment < 3; ++segment) {
    const double level = levelsDbm[segment];
    ASSERT_EQ(ZR6050EXT_VsgSingleSegmentPlay(segment, 0, 2412.0, level, 3), 0) << LastErr();
    // Analyser on port 2. A Bluetooth rate (peak-to-average 0 dB) puts the
    // reference level at rmsPowerLevel: 12 dB of headroom over the level
    // for the noise burst's peaks. The window of 190 + 3 us holds the 1 us
    // before the trigger, the 185 us burst and the idle after it.
    ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(44, 2412.0, level + 12.0, 190, 0, kPackets, 2, -20.0), 0)
        << LastErr();
    ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_AnalyzePower(), 0) << LastErr();

    int resultSets = 0;
    ASSERT_EQ(ZR6050EXT_GetNumberOfResultSet("P_av_each_burst_dBm", &resultSets), 0) << LastErr();
    EXPECT_EQ(resultSets, kPackets);
    double average = 0.0;
    double minimum = 0.0;
    double maximum = 0.0;
    ASSERT_EQ(ZR6050EXT_GetDoubleMeasurements("P_av_each_burst_dBm", &average, &minimum, &maximum), 0) << LastErr();
    EXPECT_NEAR(minimum, level, 0.2) << "segment " << segment;
    EXPECT_NEAR(maximum, level, 0.2) << "segment " << segment;
  }
  EXPECT_EQ(ZR6050EXT_VsgSingleSegmentStop(), 0);
}

}  // namespace
