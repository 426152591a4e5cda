/* ZRkit timer library as this project uses it: named timers with labelled
 * intervals, kept per label, on a monotonic clock. Times are seconds since
 * the timer library was loaded; durations are seconds. Declarations only;
 * the virtual tester (zr6050emu) implements them. */
#ifndef ZRKIT_TIMER_H
#define ZRKIT_TIMER_H

#include "zrapi.h"

extern "C" {

/* Creates a timer named name; its id goes to *timerId. options: 0. */
ZRAPI_API int TIMER_CreateTimer(const char* name, int* timerId, int options);
/* Starts the interval label of the timer; startTime (may be null) receives
 * the start time. */
ZRAPI_API int TIMER_StartTimer(int timerId, const char* label, double* startTime);
/* Stops the interval label: its duration is kept in the label's history and
 * written to *duration; stopTime (may be null) receives the stop time. */
ZRAPI_API int TIMER_StopTimer(int timerId, const char* label, double* duration, double* stopTime);
/* Prints on standard output, for every timer and label, the number of
 * intervals and their total, mean, shortest and longest duration, framed by
 * the given start and stop times. */
ZRAPI_API int TIMER_ReportTimerDurations(double startTime, double stopTime);
/* Forgets the kept durations of the timer; the timer itself keeps running. */
ZRAPI_API int TIMER_ClearTimerHistory(int timerId);

}

#endif
