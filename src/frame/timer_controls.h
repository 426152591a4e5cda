// The library's timer and logger on the tester's timer and logger libraries,
// and the debug switches of the extension API.
#ifndef ZR6050EXT_FRAME_TIMER_CONTROLS_H
#define ZR6050EXT_FRAME_TIMER_CONTROLS_H

namespace zr6050ext {

// Name of the library's timer and logger, and label of the interval that
// runs from the first start of the library.
inline constexpr const char* kLibraryTimerName = "ZR6050EXT";

// The library's timer and logger as the tester's timer and logger libraries
// know them: ids (-1 until created), the start of the whole-library interval
// (set once, at the first start), and the stop time and duration of the last
// stop on the timer, s.
struct LibraryTimerReading {
  int timerId = -1;
  int loggerId = -1;
  double startTime = 0.0;
  double stopTime = 0.0;
  double lastDuration = 0.0;
};
LibraryTimerReading ReadLibraryTimer();

// Creates and starts the timer and creates the logger, each once per process.
void StartLibraryTimer();
// Forgets the durations kept so far; the timer keeps running.
void ClearLibraryTimerHistory();
// Stops the whole-library interval and prints the timer report.
void ReportLibraryTimer();
// Times one analysis on the library's timer under "AnalysisEnum_<type>";
// the duration of the stop lands in timerDuration.
void StartAnalysisTimer(int analysisType);
void StopAnalysisTimer(int analysisType);

// Clears the extension API's sequence cache: lastErrorCode becomes 0 or the
// extension API's code + 2000; the message is left alone.
int ClearSequenceCache();
// Applies a new trigger time-out (seconds) to the analyser; the instrument
// API's code goes to lastErrorCode unchanged, with no message.
void ApplyCaptureTimeOut(double timeOutSec);

}  // namespace zr6050ext

#endif
