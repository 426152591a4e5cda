// Timer, cache and debug exports: what they call on the tester and what they
// leave of the last error.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "ZRapiExt.h"
#include "control/zremu_control.h"
#include "frame/call_frame.h"
#include "frame/timer_controls.h"
#include "instrument/extension_state.h"
#include "instrument/instrument_state.h"
#include "kit/timer_library.h"
#include "support/tester_fixture.h"
#include "zr6050ext/zr6050ext.h"

using zr6050ext::ReadLibraryTimer;

namespace {


TEST(TimerBeforeInit, ReportAndStopCallNothing) {
  ZREMU_Reset();
  EXPECT_EQ(ZR6050EXT_ReportTimerDurations(), 0);
  EXPECT_EQ(ZR6050EXT_StopZR6050ExtTimer(), 0);
  EXPECT_EQ(ZREMU_JournalSize(), 0);
  EXPECT_EQ(ReadLibraryTimer().timerId, -1);
}

TEST(TimerBeforeInit, TimerThatCannotBeCreatedStaysUnset) {
  ZREMU_Reset();
  ZREMU_InjectFault("TIMER_CreateTimer", 5, "no timer", 0);
  EXPECT_EQ(ZR6050EXT_StartZR6050ExtTimer(), 0);
  EXPECT_EQ(ReadLibraryTimer().timerId, -1);
  EXPECT_NE(ReadLibraryTimer().loggerId, -1);
  // The next start tries again.
  EXPECT_EQ(ZR6050EXT_StartZR6050ExtTimer(), 0);
  EXPECT_NE(ReadLibraryTimer().timerId, -1);
  EXPECT_EQ(ZREMU_JournalCount("LOGGER_CreateLogger"), 1);
}

class TimerControlsTest : public TesterFixture {};

TEST_F(TimerControlsTest, SecondStartDoesNotRestart) {
  const double start = ReadLibraryTimer().startTime;
  const int timerId = ReadLibraryTimer().timerId;
  ZREMU_ClearJournal();
  EXPECT_EQ(ZR6050EXT_StartZR6050ExtTimer(), 0);
  EXPECT_EQ(ZREMU_JournalSize(), 0);
  EXPECT_EQ(ReadLibraryTimer().startTime, start);
  EXPECT_EQ(ReadLibraryTimer().timerId, timerId);
}

// The report stops the whole-library interval, keeps its duration and stop
// time and prints the tester's report; the stop export forgets the history.
TEST_F(TimerControlsTest, ReportThenClearHistory) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZR6050EXT_ReportTimerDurations(), 0);
  const std::string report = testing::internal::GetCapturedStdout();
  const zr6050ext::LibraryTimerReading f = ReadLibraryTimer();

  EXPECT_NE(report.find("ZR6050EXT"), std::string::npos) << report;
  // The report is framed by the time of the first start and this stop.
  char frame[96];
  std::snprintf(frame, sizeof frame, "%.6f s to %.6f s", f.startTime, f.stopTime);
  EXPECT_NE(report.find(frame), std::string::npos) << frame << "\n" << report;
  EXPECT_GT(f.lastDuration, 0.0);
  EXPECT_NEAR(f.stopTime - f.startTime, f.lastDuration, 1e-9);
  ASSERT_EQ(emu::TimerDurations(f.timerId, "ZR6050EXT").size(), 1u);
  EXPECT_EQ(emu::TimerDurations(f.timerId, "ZR6050EXT")[0], f.lastDuration);

  EXPECT_EQ(ZR6050EXT_StopZR6050ExtTimer(), 0);
  EXPECT_TRUE(emu::TimerDurations(f.timerId, "ZR6050EXT").empty());
  // The timer itself keeps running: a later report measures from the first start.
  const double firstDuration = f.lastDuration;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZR6050EXT_ReportTimerDurations(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_GE(ReadLibraryTimer().lastDuration, firstDuration);
}

TEST_F(TimerControlsTest, AnalysisIntervalsUseTheLibraryTimer) {
  zr6050ext::StartAnalysisTimer(ANALYSIS_11B);
  zr6050ext::StopAnalysisTimer(ANALYSIS_11B);
  const auto kept = emu::TimerDurations(ReadLibraryTimer().timerId, "AnalysisEnum_3");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0], ReadLibraryTimer().lastDuration);
  EXPECT_STREQ(ZREMU_JournalLast("TIMER_StopTimer"), "timerId=1; label=AnalysisEnum_3");
}

// The timer exports and the loopback switch leave the last error as the
// failing call left it.
TEST_F(TimerControlsTest, PassThroughExportsKeepTheLastError) {
  ASSERT_EQ(ZR6050EXT_GetVersion(nullptr, 4), 1);
  const std::string message = ZR6050EXT_GetLastErr();
  ZREMU_InjectFault("ZREXT_DBG_EnableLoopbackTest", 8, "loopback refused", 0);

  EXPECT_EQ(ZR6050EXT_StartZR6050ExtTimer(), 0);
  EXPECT_EQ(ZR6050EXT_StopZR6050ExtTimer(), 0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(ZR6050EXT_ReportTimerDurations(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ZR6050EXT_DBG_EnableLoopbackTest(1), 8);

  EXPECT_EQ(zr6050ext::LastErrorCode(), 1);
  EXPECT_EQ(ZR6050EXT_GetLastErr(), message);
}

TEST_F(TimerControlsTest, LoopbackSwitchReachesTheTester) {
  EXPECT_EQ(ZR6050EXT_DBG_EnableLoopbackTest(1), 0);
  EXPECT_TRUE(emu::Ext().loopback);
  EXPECT_EQ(ZR6050EXT_DBG_EnableLoopbackTest(0), 0);
  EXPECT_FALSE(emu::Ext().loopback);
  EXPECT_EQ(ZR6050EXT_DBG_EnableLoopbackTest(7), ZREXT_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(zr6050ext::LastErrorCode(), 0);
}

// The cache clear sets only the code: an earlier message stays readable.
struct CacheClearCase {
  int fault;
  int expectedCode;
};

void PrintTo(const CacheClearCase& c, std::ostream* os) { *os << "fault" << c.fault; }

class SeqCacheClearTest : public TesterFixture, public ::testing::WithParamInterface<CacheClearCase> {};

TEST_P(SeqCacheClearTest, SetsOnlyTheCode) {
  const CacheClearCase& c = GetParam();
  ASSERT_EQ(ZR6050EXT_GetVersion(nullptr, 4), 1);
  if (c.fault) ZREMU_InjectFault("ZREXT_MpsSeqCacheClear", c.fault, "cache locked", 0);

  EXPECT_EQ(ZR6050EXT_SeqCacheClear(), c.expectedCode);
  EXPECT_EQ(zr6050ext::LastErrorCode(), c.expectedCode);
  EXPECT_STREQ(ZR6050EXT_GetLastErr(), "Error: buffer is null pointer\n");
}

INSTANTIATE_TEST_SUITE_P(Faults, SeqCacheClearTest,
                         ::testing::Values(CacheClearCase{0, 0}, CacheClearCase{4, 2004},
                                           CacheClearCase{ZREXT_ERR_NOT_INITIALIZED, 2001}));

TEST_F(TimerControlsTest, CaptureTimeOutIsApplied) {
  EXPECT_EQ(ZR6050EXT_SetCaptureTimeOut(2.5), 0) << LastErr();
  EXPECT_EQ(hndl->emu->appliedRx.triggerTimeOut, 2.5);
}

// The instrument's code comes back without the 1000 offset and without a
// message of the library's own, so the last-error text is the handle's.
struct TimeOutFailureCase {
  double timeOut;
  int fault;  // 0: none, the tester refuses the value itself
  int expectedCode;
};

void PrintTo(const TimeOutFailureCase& c, std::ostream* os) {
  *os << "timeout" << c.timeOut << "_fault" << c.fault;
}

class CaptureTimeOutFailureTest : public TesterFixture,
                                  public ::testing::WithParamInterface<TimeOutFailureCase> {};

TEST_P(CaptureTimeOutFailureTest, ReturnsTheInstrumentCodeUnchanged) {
  const TimeOutFailureCase& c = GetParam();
  const double applied = hndl->emu->appliedRx.triggerTimeOut;
  if (c.fault) ZREMU_InjectFault("SetTxRx", c.fault, "settings refused", 0);

  EXPECT_EQ(ZR6050EXT_SetCaptureTimeOut(c.timeOut), c.expectedCode);
  EXPECT_EQ(zr6050ext::LastErrorCode(), c.expectedCode);
  EXPECT_EQ(zr6050ext::LastErrorMessage()[0], '\0');
  EXPECT_NE(std::string(hndl->errorText), "");
  EXPECT_EQ(ZR6050EXT_GetLastErr(), hndl->errorText);
  EXPECT_EQ(hndl->emu->appliedRx.triggerTimeOut, applied);
}

INSTANTIATE_TEST_SUITE_P(Failures, CaptureTimeOutFailureTest,
                         ::testing::Values(TimeOutFailureCase{2.0, 3, 3},
                                           TimeOutFailureCase{2.0, 17, 17},
                                           TimeOutFailureCase{0.0, 0, 3},
                                           TimeOutFailureCase{-1.0, 0, 3}));

}  // namespace
