// Plain and HT40 multi-packet captures through the C interface on the
// virtual tester.
#include <gtest/gtest.h>

#include <string>

#include "ZRapiExt.h"
#include "store/measurement_store.h"
#include "control/zremu_control.h"
#include "capture/capture_setup.h"
#include "frame/call_frame.h"
#include "support/capture_fixture.h"
#include "zr6050ext/zr6050ext.h"

using zr6050ext::FiledNameCount;
using zr6050ext::StoreMap;

namespace {


class MultiCaptureTest : public CaptureFixture {};

struct LimitCase {
  int dataRate;
  int captureTime;
  int skip;
  int count;
  int code;
  const char* message;
};

TEST_F(MultiCaptureTest, ArgumentLimitsAreCheckedInOrder) {
  const LimitCase cases[] = {
      {4, 1020, 0, 121, 0, ""},
      {4, 1020, 0, 122, 20,
       "Error: The total capture time (124806 us) specified exceeds Matlab memory capture time "
       "limitation (123783 us).\n"},
      {4, 1021, 0, 1, 12,
       "Error: the capture time specified is 1021 (us). It should be within '0 < capture time < "
       "1021' us\n"},
      {4, 0, 0, 1, 12,
       "Error: the capture time specified is 0 (us). It should be within '0 < capture time < 1021' "
       "us\n"},
      {4, 100, 255, 1, 0, ""},
      {4, 100, 256, 1, 12,
       "Error: the skip packet count specified is '256'. It should be within '0 < skip packet "
       "count < 256'\n"},
      {4, 100, -1, 1, 12,
       "Error: the skip packet count specified is '-1'. It should be within '0 < skip packet count "
       "< 256'\n"},
      {4, 100, 0, 0, 12,
       "Error: the packet capture count specified is '0'. It should be weithin '0 < capture count "
       "< 256'\n"},
      {4, 100, 0, 256, 12,
       "Error: the packet capture count specified is '256'. It should be weithin '0 < capture count "
       "< 256'\n"},
      {53, 100, 0, 1, 12,
       "Error: the data rate specified is 53. It should be within '0 <= data rate <= 52'\n"},
      {-1, 100, 0, 1, 12,
       "Error: the data rate specified is -1. It should be within '0 <= data rate <= 52'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    zr6050ext::FileScalar("leftOver", 1.0);
    EXPECT_EQ(ZR6050EXT_InitiateMultiCapture(c.dataRate, 2412, 0, c.captureTime, c.skip, c.count, 2, -25), c.code);
    EXPECT_STREQ(zr6050ext::LastErrorMessage(), c.message);
    EXPECT_EQ(g_captureCnt, c.code == 0 ? c.count : 0);
    EXPECT_EQ(FiledNameCount(StoreMap::Real), 0u) << "every Initiate empties the store";
  }
}

TEST_F(MultiCaptureTest, AnalyserAndGeneratorGoOnOppositePorts) {
  const struct {
    int rfPort;
    int analyser;
    int generator;
  } cases[] = {{2, 2, 3}, {3, 3, 2}, {1, 3, 2}, {0, 3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rfPort);
    ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(4, 2412, 0, 100, 0, 1, c.rfPort, -25), 0) << LastErr();
    EXPECT_EQ(hndl->receiverSettings.vsa[0].port, c.analyser);
    EXPECT_EQ(hndl->generatorSettings.vsg[0].port, c.generator);
    EXPECT_EQ(hndl->receiverSettings.captureSetupFlag, 1);
  }
}

TEST_F(MultiCaptureTest, SequenceGetsOneStepWithTruncatedFrequency) {
  ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(0, 2412.9, -5.0, 200, 3, 7, 3, -20.5), 0) << LastErr();
  EXPECT_STREQ(ZREMU_JournalLast("ZREXT_MpsTxSequenceBuild"),
               "refLevelDbm=[-3]; captureLengthUs=[203]; stepMode=[3]; skipCount=[3]; "
               "captureCount=[7]; stepCount=1; vsaPort=3; triggerLevelDb=-20.5; freqMHz=2412");
  EXPECT_EQ(ZREMU_JournalCount("ZREXT_MpsInitiateCapture"), 1);
  EXPECT_EQ(zr6050ext::CaptureDataRate(), 0);
}

TEST_F(MultiCaptureTest, FinishFillsTheRecordWithEveryPacket) {
  Transmit();
  ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(4, 2412, 0, 200, 0, 5, 2, -25), 0) << LastErr();
  EXPECT_EQ(g_captureCnt, 5) << "counted before Finish";
  ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
  ASSERT_NE(hndl->capturedData, nullptr);
  EXPECT_EQ(hndl->capturedData->numSamples, 5 * 203 * 80);
  EXPECT_EQ(g_captureCnt, 5);
}

struct FaultCase {
  const char* operation;
  int code;
  int expected;
  const char* message;
};

TEST_F(MultiCaptureTest, ClosedLibraryFailuresOfTheInitiate) {
  const FaultCase cases[] = {
      {"SetTxRx", 7, 1007,
       "Error: ZR6050EXT_InitiateMultiCapture() fails in setting up Tx and RX\nlastErr: boom\n"},
      {"ZREXT_MpsTxSequenceBuild", 3, 2003,
       "Error: ZR6050EXT_InitiateMultiCapture() fails in sequence build\n"},
      {"ZREXT_MpsInitiateCapture", 4, 2004,
       "[ZRapiExt] Error: ZR6050EXT_InitiateMultiCapture() fails in intialing the "
       "capture\nlastErr: boom\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    for (int type : {0, 1}) {
      ZREMU_InjectFault(c.operation, c.code, "boom", 0);
      EXPECT_EQ(ZR6050EXT_InitiateMultiCaptureWType(4, 2412, 0, 100, 0, 3, 2, -25, type), c.expected);
      EXPECT_STREQ(zr6050ext::LastErrorMessage(), c.message);
      EXPECT_EQ(g_captureCnt, 0);
      EXPECT_FALSE(zr6050ext::Ht40CapturePending());
    }
  }
}

// Memory running out inside the tester: the extension API reports its
// internal failure like any other code (+2000); the instrument API's
// exception is caught by the library and reported as code 1.
TEST_F(MultiCaptureTest, OutOfMemoryInsideTheTesterIsAFailureNotACrash) {
  ZREMU_InjectOutOfMemory("ZREXT_MpsTxSequenceBuild");
  EXPECT_EQ(ZR6050EXT_InitiateMultiCapture(4, 2412, 0, 100, 0, 3, 2, -25), 2000 + ZREXT_ERR_INTERNAL);
  EXPECT_EQ(LastErr(), "Error: ZR6050EXT_InitiateMultiCapture() fails in sequence build\n");
  ZREMU_InjectOutOfMemory("SetTxRx");
  EXPECT_EQ(ZR6050EXT_InitiateMultiCapture(4, 2412, 0, 100, 0, 3, 2, -25), 1);
  EXPECT_EQ(LastErr(), "Error: Out of memory\n");
  EXPECT_EQ(g_captureCnt, 0);
  EXPECT_EQ(ZR6050EXT_InitiateMultiCapture(4, 2412, 0, 100, 0, 3, 2, -25), 0);
}

TEST_F(MultiCaptureTest, FailedFinishKeepsThePacketCount) {
  ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(4, 2412, 0, 100, 0, 3, 2, -25), 0);
  ZREMU_InjectFault("ZREXT_MpsFinishCapture", 9, "boom", 0);
  EXPECT_EQ(ZR6050EXT_FinishMultiCapture(), 2009);
  EXPECT_EQ(LastErr(), "Error: ZR6050EXT_VsaMultiCapture() fails in finishing the capture\n");
  EXPECT_EQ(g_captureCnt, 3);
}

TEST_F(MultiCaptureTest, NothingToTriggerOnFailsTheFinish) {
  ASSERT_EQ(ZR6050EXT_InitiateMultiCapture(4, 2412, 0, 100, 0, 3, 2, -25), 0);
  EXPECT_EQ(ZR6050EXT_FinishMultiCapture(), 2000 + ZREXT_ERR_TRIGGER_TIMEOUT);
}

TEST_F(MultiCaptureTest, Ht40CaptureTakesThreeBandsAndJoinsThem) {
  dut.carrierHz = 2422e6;
  Transmit();
  ASSERT_EQ(ZR6050EXT_InitiateMultiCaptureHT40(14, 2422, 0, 100, 0, 4, 2, -25), 0) << LastErr();
  EXPECT_EQ(g_captureCnt, 0);
  EXPECT_TRUE(zr6050ext::Ht40CapturePending());
  ZREMU_ClearJournal();

  ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
  EXPECT_EQ(LastErr(), "N/A");
  EXPECT_EQ(g_captureCnt, 4);
  EXPECT_FALSE(zr6050ext::Ht40CapturePending());
  EXPECT_EQ(ZREMU_JournalCount("ZREXT_MpsFinishCapture"), 3);
  EXPECT_EQ(ZREMU_JournalCount("HT40GetSideBandTriggerLevel"), 0) << "free-run trigger type keeps the level";
  EXPECT_STREQ(ZREMU_JournalLast("HT40ConcatenateData"),
               "captureCount=4; sideBand1FreqHz=2.382e+09; centerFreqHz=2.422e+09; "
               "sideBand2FreqHz=2.462e+09");
  const zrapiCapture& record = *hndl->capturedData;
  const int packet = 103 * 80 - 2;
  EXPECT_EQ(record.GetCaptureType(), 1);
  EXPECT_EQ(record.numSamples, 4 * (3 * packet + 2));
  EXPECT_DOUBLE_EQ(record.freqSide1Hz, 2382e6);
  EXPECT_DOUBLE_EQ(record.freqCenterHz, 2422e6);
  EXPECT_DOUBLE_EQ(record.freqSide2Hz, 2462e6);
  // Every joined packet starts with the centre band, whose burst starts
  // where the trigger put it.
  for (int i : {0, 3}) {
    EXPECT_EQ(FirstAbove(record, static_cast<long long>(i) * 3 * packet, packet, 0.5), 80) << i;
  }
}

TEST_F(MultiCaptureTest, Ht40SideBandTriggerLevelComesFromTheCentreCapture) {
  dut.carrierHz = 2422e6;
  Transmit();
  hndl->receiverSettings.triggerType = 6;
  ASSERT_EQ(ZR6050EXT_InitiateMultiCaptureHT40(14, 2422, 0, 100, 0, 2, 2, -25), 0) << LastErr();
  ASSERT_EQ(ZR6050EXT_FinishMultiCapture(), 0) << LastErr();
  // A 0 dBm burst at a 10 dBm reference level: side bands trigger 13 dB
  // below the burst, 23 dB below the reference level.
  const std::string build = ZREMU_JournalLast("ZREXT_MpsTxSequenceBuild");
  const auto level = build.find("triggerLevelDb=");
  ASSERT_NE(level, std::string::npos);
  EXPECT_NEAR(std::stod(build.substr(level + 15)), -23.0, 0.05);
  EXPECT_NE(build.find("freqMHz=2462"), std::string::npos) << build;
}

TEST_F(MultiCaptureTest, Ht40FailuresReportTheHandleText) {
  dut.carrierHz = 2422e6;
  Transmit();
  hndl->receiverSettings.triggerType = 6;
  for (const char* operation : {"HT40GetSideBandFrequency", "HT40GetSideBandTriggerLevel", "HT40ConcatenateData"}) {
    SCOPED_TRACE(operation);
    ASSERT_EQ(ZR6050EXT_InitiateMultiCaptureHT40(14, 2422, 0, 100, 0, 2, 2, -25), 0) << LastErr();
    ZREMU_InjectFault(operation, 5, "side band refused", 0);
    EXPECT_EQ(ZR6050EXT_FinishMultiCapture(), 1005);
    EXPECT_EQ(LastErr(), "side band refused");
    EXPECT_EQ(g_captureCnt, 0);
    EXPECT_FALSE(zr6050ext::Ht40CapturePending()) << "a second Finish takes the plain path";
  }
}

TEST(MultiCaptureBeforeInit, InstrumentExportsRefuseWithCodeOne) {
  ZREMU_Reset();
  zrapiCapture capture;
  ZR6050EXT_FLAG flag = 0;
  const int codes[] = {
      ZR6050EXT_InitiateMultiCapture(4, 2412, 0, 100, 0, 1, 2, -25),
      ZR6050EXT_InitiateMultiCaptureHT40(4, 2412, 0, 100, 0, 1, 2, -25),
      ZR6050EXT_FinishMultiCapture(),
      ZR6050EXT_GetSpecificCapture(0, &capture, &flag),
      ZR6050EXT_SaveCapture("x", 0),
      ZR6050EXT_NewMultiAnalysisCapture(4, 2412, 0, 0, 2, -25),
      ZR6050EXT_InitiateMultiAnalysisCapture(),
      ZR6050EXT_FinishMultiAnalysisCapture(),
      _ZR6050EXT_FinishMultiAnalysisCapture(),
  };
  for (int code : codes) EXPECT_EQ(code, 1);
  EXPECT_EQ(ZREMU_JournalSize(), 0) << "nothing reached the tester";
}

}  // namespace
