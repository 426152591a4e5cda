// The virtual tester's timer library (TIMER_* in ZRkit_Timer.h): what it
// keeps, readable by tests and tools.
#ifndef ZREMU_KIT_TIMER_LIBRARY_H
#define ZREMU_KIT_TIMER_LIBRARY_H

#include <vector>

namespace emu {

// Codes of the timer library.
inline constexpr int kTimerErrArgument = 1;      // a null name, label or output
inline constexpr int kTimerErrUnknownTimer = 2;  // no timer with that id
inline constexpr int kTimerErrNotStarted = 3;    // stop of a label never started
inline constexpr int kTimerErrInternal = 4;      // out of memory inside the timer library

// Kept durations (seconds, oldest first) of a label of a timer, the last
// 1000 at most; empty for an unknown timer or label.
std::vector<double> TimerDurations(int timerId, const char* label);

}  // namespace emu

#endif
