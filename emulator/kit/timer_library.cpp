// Timer library of the virtual tester: named timers on the process's
// monotonic clock. A timer holds labelled intervals; every stop of a label
// adds the time since the label's last start to the label's history. A label
// stays started after a stop, so stopping it again measures from the same
// start (a running total since the start), until it is started anew.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <numeric>
#include <string>

#include "ZRkit_Timer.h"
#include "control/emulator_hooks.h"
#include "control/journal_format.h"
#include "kit/timer_library.h"

namespace emu {
namespace {

using Clock = std::chrono::steady_clock;

// Times are seconds since the timer library was loaded.
const Clock::time_point kLoadTime = Clock::now();

double Now() { return std::chrono::duration<double>(Clock::now() - kLoadTime).count(); }

// Durations kept per label: the most recent ones. A test program that runs
// for weeks stops its timers millions of times; keeping every duration made
// the virtual tester's memory grow with each measurement.
constexpr std::size_t kKeptDurations = 1000;

struct LabelRecord {
  bool started = false;
  double startTime = 0.0;
  std::vector<double> durations;
};

struct Timer {
  std::string name;
  std::map<std::string, LabelRecord, std::less<>> labels;
};

struct TimerState {
  std::map<int, Timer> timers;
  int nextId = 1;
};

TimerState& Timers() {
  static TimerState state;
  return state;
}

void ResetTimers() { Timers() = TimerState(); }
const bool kRegistered = RegisterReset(&ResetTimers);

// Journals the call and returns the injected code, or 0 to go on.
int TimerEnter(const char* operation, const JournalArgs& arguments) {
  Journal(operation, arguments);
  int code = 0;
  std::string text;
  if (TakeFault(operation, &code, &text)) return code;
  return 0;
}

Timer* FindTimer(int timerId) {
  auto it = Timers().timers.find(timerId);
  return it == Timers().timers.end() ? nullptr : &it->second;
}

void PrintLabel(const std::string& label, const LabelRecord& record) {
  const auto& d = record.durations;
  if (d.empty()) {
    std::printf("    %-24.64s no completed interval\n", label.c_str());
    return;
  }
  const double total = std::accumulate(d.begin(), d.end(), 0.0);
  const auto [shortest, longest] = std::minmax_element(d.begin(), d.end());
  std::printf("    %-24.64s %6zu x  total %12.3f ms  mean %10.3f ms  min %10.3f ms  max %10.3f ms\n",
              label.c_str(), d.size(), total * 1e3, total * 1e3 / static_cast<double>(d.size()),
              *shortest * 1e3, *longest * 1e3);
}

}  // namespace

std::vector<double> TimerDurations(int timerId, const char* label) {
  const Timer* timer = FindTimer(timerId);
  if (timer == nullptr || label == nullptr) return {};
  auto it = timer->labels.find(label);
  return it == timer->labels.end() ? std::vector<double>() : it->second.durations;
}

}  // namespace emu

extern "C" {

int TIMER_CreateTimer(const char* name, int* timerId, int options) {
  return emu::GuardCall(emu::kTimerErrInternal, [&]() -> int {
    if (int rc = emu::TimerEnter("TIMER_CreateTimer",
                                 emu::JournalArgs().Add("name", name).Add("options", options))) {
      return rc;
    }
    if (name == nullptr || timerId == nullptr) return emu::kTimerErrArgument;
    emu::TimerState& state = emu::Timers();
    const int id = state.nextId++;
    state.timers[id].name = name;
    *timerId = id;
    return 0;
  });
}

int TIMER_StartTimer(int timerId, const char* label, double* startTime) {
  return emu::GuardCall(emu::kTimerErrInternal, [&]() -> int {
    if (int rc = emu::TimerEnter("TIMER_StartTimer",
                                 emu::JournalArgs().Add("timerId", timerId).Add("label", label))) {
      return rc;
    }
    if (label == nullptr) return emu::kTimerErrArgument;
    emu::Timer* timer = emu::FindTimer(timerId);
    if (timer == nullptr) return emu::kTimerErrUnknownTimer;
    emu::LabelRecord& record = timer->labels[label];
    record.started = true;
    record.startTime = emu::Now();
    if (startTime != nullptr) *startTime = record.startTime;
    return 0;
  });
}

int TIMER_StopTimer(int timerId, const char* label, double* duration, double* stopTime) {
  return emu::GuardCall(emu::kTimerErrInternal, [&]() -> int {
    const double now = emu::Now();
    if (int rc = emu::TimerEnter("TIMER_StopTimer",
                                 emu::JournalArgs().Add("timerId", timerId).Add("label", label))) {
      return rc;
    }
    if (label == nullptr) return emu::kTimerErrArgument;
    emu::Timer* timer = emu::FindTimer(timerId);
    if (timer == nullptr) return emu::kTimerErrUnknownTimer;
    auto it = timer->labels.find(label);
    if (it == timer->labels.end() || !it->second.started) return emu::kTimerErrNotStarted;
    const double elapsed = now - it->second.startTime;
    std::vector<double>& durations = it->second.durations;
    if (durations.size() >= emu::kKeptDurations) durations.erase(durations.begin());
    durations.push_back(elapsed);
    if (duration != nullptr) *duration = elapsed;
    if (stopTime != nullptr) *stopTime = now;
    return 0;
  });
}

int TIMER_ReportTimerDurations(double startTime, double stopTime) {
  return emu::GuardCall(emu::kTimerErrInternal, [&]() -> int {
    if (int rc = emu::TimerEnter("TIMER_ReportTimerDurations",
                                 emu::JournalArgs().Add("startTime", startTime).Add("stopTime", stopTime))) {
      return rc;
    }
    std::printf("Timer report: %.6f s to %.6f s (%.3f ms)\n", startTime, stopTime,
                (stopTime - startTime) * 1e3);
    for (const auto& [id, timer] : emu::Timers().timers) {
      std::printf("  timer %d \"%.64s\"\n", id, timer.name.c_str());
      for (const auto& [label, record] : timer.labels) emu::PrintLabel(label, record);
    }
    std::fflush(stdout);
    return 0;
  });
}

int TIMER_ClearTimerHistory(int timerId) {
  return emu::GuardCall(emu::kTimerErrInternal, [&]() -> int {
    if (int rc = emu::TimerEnter("TIMER_ClearTimerHistory", emu::JournalArgs().Add("timerId", timerId))) {
      return rc;
    }
    emu::Timer* timer = emu::FindTimer(timerId);
    if (timer == nullptr) return emu::kTimerErrUnknownTimer;
    for (auto& [label, record] : timer->labels) record.durations.clear();
    return 0;
  });
}

}  // extern "C"
