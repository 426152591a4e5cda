// Receiver PER sweep against the modelled DUT receiver: filed results per
// level, argument checks, and the closed libraries' failures.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "waveform/receiver_per.h"
#include "control/zremu_control.h"
#include "control/zremu_dut_rx.h"
#include "frame/call_frame.h"
#include "waveform/waveform_list.h"
#include "instrument/instrument_state.h"
#include "support/waveform_fixture.h"
#include "zr6050ext/zr6050ext.h"

namespace {

constexpr const char* kPerNames[] = {"powerLeveldBm", "ackRespMaxUs", "ackRespMinUs", "perPercent"};

// Levels the filed results may hold: whole steps of the span plus two,
// whichever way the sweep runs; at most the 256 levels the tester reports.
TEST(RxPerResultCapacity, WholeStepsOfTheSpanPlusTwo) {
  const struct {
    double start;
    double stop;
    double step;
    int capacity;
  } cases[] = {{-10.0, -60.0, 1.0, 52},  {-20.0, -30.0, 2.5, 6},  {-30.0, -20.0, -2.5, 6}, {-50.0, -60.0, 3.0, 5},
               {-40.0, -60.0, 0.0, 2},   {-50.0, -50.0, 1.0, 2},  {0.0, -50.0, 0.1, 256},  {-50.0, -60.0, 1e-300, 256}};
  for (const auto& c : cases) {
    EXPECT_EQ(zr6050ext::RxPerResultCapacity(c.start, c.stop, c.step), c.capacity)
        << c.start << " to " << c.stop << " by " << c.step;
  }
}

// A finalized one-waveform list (index 0) loaded into the generator, and a
// DUT listening on port 2 at 2412 MHz with its 6 Mbit/s sensitivity at
// -80 dBm.
class ReceiverPerTest : public WaveformFixture {
 protected:
  void SetUp() override {
    WaveformFixture::SetUp();
    Burst("packet.mod", Noise(-10.0, 840, 14800, 360));
    int index = -1;
    ASSERT_EQ(ZR6050EXT_NewMultiSegmentWaveform(), 0);
    ASSERT_EQ(ZR6050EXT_AddWaveform("packet.mod", &index), 0) << LastErr();
    ASSERT_EQ(ZR6050EXT_FinalizeMultiSegmentWaveform(), 0) << LastErr();
    ASSERT_EQ(ZREMU_DutRxSetSensitivity(4, -80.0), 0);
  }

  static std::vector<double> Filed(const char* name) {
    int count = 0;
    if (ZR6050EXT_GetNumberOfPerPowerLevels(name, &count) != 0) return {};
    std::vector<double> values(static_cast<std::size_t>(count));
    int size = 0;
    EXPECT_EQ(ZR6050EXT_GetVectorMeasurement(name, values.data(), count, &size, 0), 0) << LastErr();
    values.resize(static_cast<std::size_t>(size));
    return values;
  }
  static bool NoneFiled() {
    for (const char* name : kPerNames) {
      int count = 0;
      if (ZR6050EXT_GetNumberOfPerPowerLevels(name, &count) == 0) return false;
    }
    return true;
  }
};

TEST_F(ReceiverPerTest, PerFallsFromAllToNoneAcrossTheSensitivity) {
  // The sweep's port goes to the extension API only: the handle's ports stay.
  hndl->generatorSettings.vsg[0].port = 3;
  hndl->receiverSettings.vsa[0].port = 2;
  ASSERT_EQ(ZR6050EXT_RxPer(0, 2412.0, -90.0, -70.0, 1.0, 300, 2, -10.0, 0.0), 0) << LastErr();
  const std::vector<double> levels = Filed("powerLeveldBm");
  const std::vector<double> per = Filed("perPercent");
  const std::vector<double> ackMin = Filed("ackRespMinUs");
  const std::vector<double> ackMax = Filed("ackRespMaxUs");
  ASSERT_EQ(levels.size(), 21u);
  ASSERT_EQ(per.size(), 21u);
  for (std::size_t k = 0; k < levels.size(); ++k) {
    const double level = -90.0 + static_cast<double>(k);
    EXPECT_DOUBLE_EQ(levels[k], level);
    if (level <= -83.0) {
      EXPECT_EQ(per[k], 100.0) << level;
    } else if (level >= -77.0) {
      EXPECT_EQ(per[k], 0.0) << level;
    } else if (level == -80.0) {
      EXPECT_NEAR(per[k], 10.0, 5.0);
    }
    if (per[k] < 100.0) {
      // The DUT answers 10 us after the packet, +-0.2 us.
      EXPECT_GE(ackMin[k], 9.8);
      EXPECT_LE(ackMax[k], 10.2);
      EXPECT_LE(ackMin[k], ackMax[k]);
    }
  }
  EXPECT_STREQ(ZREMU_JournalLast("ZREXT_MpsRxPer_PB"),
               "waveformIndex=[0]; startLevelDbm=[-90]; stopLevelDbm=[-70]; stepDb=[1]; packetCount=[300]; "
               "vsgPort=[2]; stepCount=1; perSetting=0; mode=1; resultsMode=0");
  // The analyser's reference level is the waveform's peak-to-average ratio
  // above vsaPowerLevel; both carriers are at 2412 MHz.
  const auto& applied = *hndl->emu;
  EXPECT_NEAR(applied.appliedRx.vsa[0].rfAmplDb, -10.0 + zr6050ext::ListPeakToAverages()[0], 1e-9);
  EXPECT_EQ(applied.appliedRx.rfFreqHz, 2412e6);
  EXPECT_EQ(applied.appliedTx.rfFreqHz, 2412e6);
  EXPECT_EQ(applied.appliedRx.captureSetupFlag, 1);
  EXPECT_EQ(applied.appliedTx.vsg[0].port, 3);
  EXPECT_EQ(applied.appliedRx.vsa[0].port, 2);
}

TEST_F(ReceiverPerTest, AGeneratorThatDoesNotReachTheDutLosesEverything) {
  ASSERT_EQ(ZR6050EXT_RxPer(0, 2412.0, -60.0, -50.0, 5.0, 50, 3, -10.0, 0.0), 0) << LastErr();
  EXPECT_EQ(Filed("perPercent"), (std::vector<double>{100.0, 100.0, 100.0}));
  ASSERT_EQ(ZR6050EXT_RxPer(0, 2437.0, -60.0, -50.0, 5.0, 50, 2, -10.0, 0.0), 0) << LastErr();
  EXPECT_EQ(Filed("perPercent"), (std::vector<double>{100.0, 100.0, 100.0}));
}

TEST_F(ReceiverPerTest, StepZeroSweepsTheStartLevelOnly) {
  ASSERT_EQ(ZR6050EXT_RxPer(0, 2412.0, -40.0, -60.0, 0.0, 20, 2, -10.0, 0.0), 0) << LastErr();
  EXPECT_EQ(Filed("powerLeveldBm"), (std::vector<double>{-40.0}));
  EXPECT_EQ(Filed("perPercent"), (std::vector<double>{0.0}));
}

struct RefusalCase {
  const char* label;
  double freqMHz;
  double start;
  double stop;
  double step;
  double vsaPowerLevel;
  double perSetting;
  const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.label; }

class ReceiverPerRefusalTest : public ReceiverPerTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused sweep leaves none of the four names, even those of an earlier
// sweep, and sends nothing to the tester.
TEST_P(ReceiverPerRefusalTest, RefusedWith12BeforeAnythingIsSent) {
  const RefusalCase& c = GetParam();
  ASSERT_EQ(ZR6050EXT_RxPer(0, 2412.0, -50.0, -50.0, 0.0, 10, 2, -10.0, 0.0), 0);
  ZREMU_ClearJournal();
  EXPECT_EQ(ZR6050EXT_RxPer(0, c.freqMHz, c.start, c.stop, c.step, 10, 2, c.vsaPowerLevel, c.perSetting), 12);
  EXPECT_EQ(LastErr(), c.message);
  EXPECT_TRUE(NoneFiled());
  EXPECT_EQ(ZREMU_JournalSize(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ReceiverPerRefusalTest,
    ::testing::Values(
        RefusalCase{"start above 0", 2412.0, 1.0, -95.0, 1.0, -10.0, 0.0,
                    "Error: powerLevelStartdBm should be within the range [0, -95]\n"},
        RefusalCase{"start NaN", 2412.0, NAN, -50.0, 1.0, -10.0, 0.0,
                    "Error: powerLevelStartdBm should be within the range [0, -95]\n"},
        RefusalCase{"stop below -95", 2412.0, -60.0, -95.5, 1.0, -10.0, 0.0,
                    "Error: powerLevelStopdBm should be within the range [0, -95]\n"},
        RefusalCase{"span 95", 2412.0, 0.0, -95.0, 1.0, -10.0, 0.0,
                    "Error: the difference between powerLevelStartdBm and powerLevelStopdBm needs to be within 50 "
                    "dBm\n"},
        RefusalCase{"NaN step", 2412.0, -60.0, -50.0, NAN, -10.0, 0.0, "Error: stepdB should be a finite number\n"},
        RefusalCase{"infinite frequency", INFINITY, -60.0, -50.0, 1.0, -10.0, 0.0,
                    "Error: freqMHz should be a finite number\n"},
        RefusalCase{"NaN analyser level", 2412.0, -60.0, -50.0, 1.0, NAN, 0.0,
                    "Error: vsaPowerLevel should be a finite number\n"},
        RefusalCase{"NaN ACK time-out", 2412.0, -60.0, -50.0, 1.0, -10.0, NAN,
                    "Error: perSetting should be a finite number\n"}));

TEST_F(ReceiverPerTest, SpanOfExactlyFiftyIsAccepted) {
  ASSERT_EQ(ZR6050EXT_RxPer(0, 2412.0, -10.0, -60.0, 1.0, 5, 2, -10.0, 0.0), 0) << LastErr();
  EXPECT_EQ(Filed("perPercent").size(), 51u);
  int count = 0;
  EXPECT_EQ(ZR6050EXT_GetNumberOfPerPowerLevels("perPercent", &count), 0);
  EXPECT_EQ(count, 51);
}

TEST_F(ReceiverPerTest, FailuresKeepTheirCodeAndMessage) {
  const struct {
    const char* label;
    int waveformIndex;
    const char* fault;
    int code;
    std::string message;
  } cases[] = {
      {"index not in the list", 3, nullptr, 12,
       "Error: The index (3) exceeds the number of element for peak to Average ratio (1) stored\n"},
      {"SetTxRx", 0, "SetTxRx", 1004, "refused by test"},
      {"sweep", 0, "ZREXT_MpsRxPer_PB", 2004,
       "[ZRapiExt] Error: ZR6050EXT_RxPer() fails to do RX Per\nlastErr: refused by test\n"},
      {"results", 0, "ZREXT_MpsGetRxPerResults_PB", 2004, ""},
  };
  for (const auto& c : cases) {
    ZREMU_ClearFaults();
    if (c.fault != nullptr) ZREMU_InjectFault(c.fault, 4, "refused by test", 0);
    EXPECT_EQ(ZR6050EXT_RxPer(c.waveformIndex, 2412.0, -60.0, -50.0, 5.0, 10, 2, -10.0, 0.0), c.code) << c.label;
    EXPECT_EQ(std::string(zr6050ext::LastErrorMessage()), c.message) << c.label;
    EXPECT_TRUE(NoneFiled()) << c.label;
  }
}

TEST_F(ReceiverPerTest, RawResultsFillAtMostTheBuffer) {
  ASSERT_EQ(ZR6050EXT_RxPer(0, 2412.0, -60.0, -49.0, 1.0, 10, 2, -10.0, 0.0), 0) << LastErr();
  double level[10];
  double ackMax[10];
  double ackMin[10];
  double per[10];
  int count = 0;
  ASSERT_EQ(ZR6050EXT_GetRxPerResults(level, ackMax, ackMin, per, 10, &count), 0) << LastErr();
  EXPECT_EQ(count, 12);
  EXPECT_EQ(level[0], -60.0);
  EXPECT_EQ(level[9], -51.0);
  EXPECT_EQ(per[9], 0.0);
  EXPECT_EQ(ZR6050EXT_GetRxPerResults(level, ackMax, nullptr, per, 10, &count), 12);
  EXPECT_EQ(LastErr(), "Error: ackRespMinUs is null\n");
  EXPECT_EQ(ZR6050EXT_GetRxPerResults(level, ackMax, ackMin, per, 10, nullptr), 12);
}

}  // namespace
