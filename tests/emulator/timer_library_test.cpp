// The virtual tester's timer and logger libraries.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "ZRkit_Logger.h"
#include "ZRkit_Timer.h"
#include "control/zremu_control.h"
#include "kit/timer_library.h"

namespace {

// Each test runs on a reset tester with one timer named "bench", created in SetUp; its id is kept
// in timerId.
class TimerLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZREMU_Reset();
    // ASSERT inside SetUp stops the test before its body runs if the timer cannot be created.
    ASSERT_EQ(TIMER_CreateTimer("bench", &timerId, 0), 0);
  }

  // Stays -1 unless creation succeeds; the refusal test uses timerId + 100 and -1 as ids that were
  // never handed out.
  int timerId = -1;
};

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Durations come from the monotonic clock: at least the time slept, and
// start and stop times frame them.
TEST_F(TimerLibraryTest, IntervalsAreMeasuredPerLabel) {
  // The -1 starting values show whether each output was actually written.
  double start = -1.0;
  double stop = -1.0;
  double duration = -1.0;
  ASSERT_EQ(TIMER_StartTimer(timerId, "capture", &start), 0);
  // Passing nullptr for the start time is allowed; the label is still started.
  ASSERT_EQ(TIMER_StartTimer(timerId, "analysis", nullptr), 0);
  SleepMs(20);
  ASSERT_EQ(TIMER_StopTimer(timerId, "analysis", &duration, nullptr), 0);
  SleepMs(10);
  ASSERT_EQ(TIMER_StopTimer(timerId, "capture", &duration, &stop), 0);

  EXPECT_GE(start, 0.0);
  // "capture" spans both sleeps (20 ms + 10 ms), so it lasts at least 0.030 s, and its start and
  // stop times differ by exactly the duration that the same stop reports.
  EXPECT_GE(duration, 0.030);
  EXPECT_NEAR(stop - start, duration, 1e-9);
  // "analysis" started after "capture" and stopped before it, so its one recorded duration is
  // shorter.
  const auto analysis = emu::TimerDurations(timerId, "analysis");
  ASSERT_EQ(analysis.size(), 1u);
  EXPECT_GE(analysis[0], 0.020);
  EXPECT_LT(analysis[0], duration);
}

// A label keeps its last 1000 durations: a program that stops a timer at
// every measurement for weeks does not grow the tester's memory.
TEST_F(TimerLibraryTest, KeepsTheLastThousandDurationsOfALabel) {
  ASSERT_EQ(TIMER_StartTimer(timerId, "cycle", nullptr), 0);
  double last = 0.0;
  // All 1005 stops measure from the single start, so each duration is at least the one before; the
  // history keeps 1000 of them, ending with the one just reported.
  for (int n = 0; n < 1005; ++n) ASSERT_EQ(TIMER_StopTimer(timerId, "cycle", &last, nullptr), 0);
  const auto kept = emu::TimerDurations(timerId, "cycle");
  ASSERT_EQ(kept.size(), 1000u);
  EXPECT_EQ(kept.back(), last);
  EXPECT_LE(kept.front(), kept.back()) << "the oldest are dropped: a started label's durations only grow";
}

// A label stays started: each stop adds the time since its last start.
TEST_F(TimerLibraryTest, RepeatedStopsMeasureFromTheLastStart) {
  ASSERT_EQ(TIMER_StartTimer(timerId, "run", nullptr), 0);
  double first = 0.0;
  double second = 0.0;
  // Long enough that the immediate restart-and-stop below stays shorter even
  // when a loaded machine stalls the process between the two calls.
  SleepMs(50);
  ASSERT_EQ(TIMER_StopTimer(timerId, "run", &first, nullptr), 0);
  SleepMs(5);
  ASSERT_EQ(TIMER_StopTimer(timerId, "run", &second, nullptr), 0);
  // The second stop still measures from the same start, so it includes the first 50 ms.
  EXPECT_GT(second, first);
  EXPECT_EQ(emu::TimerDurations(timerId, "run").size(), 2u);

  // Starting again moves the reference point, so this immediate stop comes out shorter than the
  // first.
  ASSERT_EQ(TIMER_StartTimer(timerId, "run", nullptr), 0);
  double third = 0.0;
  ASSERT_EQ(TIMER_StopTimer(timerId, "run", &third, nullptr), 0);
  EXPECT_LT(third, first);
}

TEST_F(TimerLibraryTest, ClearForgetsHistoryButKeepsTheStart) {
  ASSERT_EQ(TIMER_StartTimer(timerId, "run", nullptr), 0);
  ASSERT_EQ(TIMER_StopTimer(timerId, "run", nullptr, nullptr), 0);
  // Clearing empties the history but leaves the label started, so a stop with no new start
  // succeeds and records one entry.
  ASSERT_EQ(TIMER_ClearTimerHistory(timerId), 0);
  EXPECT_TRUE(emu::TimerDurations(timerId, "run").empty());
  EXPECT_EQ(TIMER_StopTimer(timerId, "run", nullptr, nullptr), 0);
  EXPECT_EQ(emu::TimerDurations(timerId, "run").size(), 1u);
}

TEST_F(TimerLibraryTest, TimersAreSeparate) {
  int other = -1;
  // A second timer gets its own id and its own labels; clearing the first timer leaves the second
  // timer's history alone.
  ASSERT_EQ(TIMER_CreateTimer("other", &other, 0), 0);
  EXPECT_NE(other, timerId);
  ASSERT_EQ(TIMER_StartTimer(other, "run", nullptr), 0);
  ASSERT_EQ(TIMER_StopTimer(other, "run", nullptr, nullptr), 0);
  EXPECT_TRUE(emu::TimerDurations(timerId, "run").empty());
  ASSERT_EQ(TIMER_ClearTimerHistory(timerId), 0);
  EXPECT_EQ(emu::TimerDurations(other, "run").size(), 1u);
}

TEST_F(TimerLibraryTest, RefusedCallsLeaveOutputsAlone) {
  // The -7.0 sentinel is checked at the end to show that no refused call wrote to it.
  double duration = -7.0;
  EXPECT_EQ(TIMER_StopTimer(timerId, "never", &duration, nullptr), emu::kTimerErrNotStarted);
  EXPECT_EQ(TIMER_StartTimer(timerId + 100, "x", nullptr), emu::kTimerErrUnknownTimer);
  EXPECT_EQ(TIMER_StopTimer(timerId + 100, "x", &duration, nullptr), emu::kTimerErrUnknownTimer);
  EXPECT_EQ(TIMER_ClearTimerHistory(-1), emu::kTimerErrUnknownTimer);
  EXPECT_EQ(TIMER_StartTimer(timerId, nullptr, nullptr), emu::kTimerErrArgument);
  int id = -1;
  EXPECT_EQ(TIMER_CreateTimer(nullptr, &id, 0), emu::kTimerErrArgument);
  EXPECT_EQ(id, -1);
  // With a fault injected for TIMER_CreateTimer, the call returns the injected code 9 and leaves
  // id untouched.
  ZREMU_InjectFault("TIMER_CreateTimer", 9, "out of timers", 0);
  EXPECT_EQ(TIMER_CreateTimer("t", &id, 0), 9);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(duration, -7.0);
}

TEST_F(TimerLibraryTest, ReportListsEveryLabelWithItsFigures) {
  ASSERT_EQ(TIMER_StartTimer(timerId, "AnalysisEnum_1", nullptr), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(TIMER_StopTimer(timerId, "AnalysisEnum_1", nullptr, nullptr), 0);
  ASSERT_EQ(TIMER_StartTimer(timerId, "idle", nullptr), 0);

  testing::internal::CaptureStdout();
  // The window from 1.0 s to 1.5 s is printed as 500 ms; the label stopped three times shows "3
  // x", and "idle", which was started but never stopped, reads "no completed interval".
  ASSERT_EQ(TIMER_ReportTimerDurations(1.0, 1.5), 0);
  const std::string report = testing::internal::GetCapturedStdout();

  EXPECT_NE(report.find("1.000000 s to 1.500000 s (500.000 ms)"), std::string::npos) << report;
  EXPECT_NE(report.find("\"bench\""), std::string::npos) << report;
  const auto line = report.find("AnalysisEnum_1");
  ASSERT_NE(line, std::string::npos) << report;
  EXPECT_NE(report.find("3 x", line), std::string::npos) << report;
  EXPECT_NE(report.find("idle"), std::string::npos) << report;
  EXPECT_NE(report.find("no completed interval"), std::string::npos) << report;
}

TEST(LoggerLibrary, GivesDistinctIds) {
  ZREMU_Reset();
  int first = -1;
  int second = -1;
  // Loggers get ids that differ from each other and from -1; a null name is refused, and an
  // injected fault returns its code without writing the id.
  ASSERT_EQ(LOGGER_CreateLogger("ZR6050EXT", &first, 0), 0);
  ASSERT_EQ(LOGGER_CreateLogger("other", &second, 0), 0);
  EXPECT_NE(first, -1);
  EXPECT_NE(first, second);
  EXPECT_NE(LOGGER_CreateLogger(nullptr, &first, 0), 0);
  ZREMU_InjectFault("LOGGER_CreateLogger", 2, "", 0);
  int third = -1;
  EXPECT_EQ(LOGGER_CreateLogger("x", &third, 0), 2);
  EXPECT_EQ(third, -1);
}

}  // namespace
