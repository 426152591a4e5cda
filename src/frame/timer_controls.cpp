/*
 * Drives the library's one timer and logger from the frame state and times single analysis types
 * under their own labels on that timer. It also clears the extension API's sequence cache and sets
 * the capture trigger time-out. The timer id and logger id start at -1 and are created once by
 * StartLibraryTimer; the history and report helpers do nothing while the timer id is still -1. The
 * timer exports swallow anything thrown and always return 0. The cache export keeps the previous
 * error message, while the time-out export clears it.
 */
#include "frame/timer_controls.h"

#include <cstdio>

#include "ZRapiExt.h"
#include "ZRkit_Logger.h"
#include "ZRkit_Timer.h"
#include "frame/call_frame.h"
#include "frame/frame_state.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

// What a pass-through export returns when the closed library throws instead
// of reporting a code.
constexpr int kThrownPassThrough = -1;

// Label of one analysis type's interval, e.g. "AnalysisEnum_1".
struct AnalysisLabel {
  explicit AnalysisLabel(int analysisType) {
    // Any int fits in the 32 characters: the longest, INT_MIN, gives 24 characters plus the
    // terminator.
    std::snprintf(text, sizeof text, "AnalysisEnum_%d", analysisType);
  }
  char text[32];
};

}  // namespace

LibraryTimerReading ReadLibraryTimer() {
  const FrameState& f = FrameContext();
  return {f.timerId, f.loggerId, f.timerStartTime, f.timerStopTime, f.timerDuration};
}

void StartLibraryTimer() {
  FrameState& f = FrameContext();
  // Guarded so that a second start, such as ZR6050EXT_StartZR6050ExtTimer after Init, keeps the
  // running timer and its start time.
  if (f.timerId == -1) {
    TIMER_CreateTimer(kLibraryTimerName, &f.timerId, 0);
    TIMER_StartTimer(f.timerId, kLibraryTimerName, &f.timerStartTime);
  }
  if (f.loggerId == -1) LOGGER_CreateLogger(kLibraryTimerName, &f.loggerId, 0);
}

void ClearLibraryTimerHistory() {
  const FrameState& f = FrameContext();
  if (f.timerId != -1) TIMER_ClearTimerHistory(f.timerId);
}

void ReportLibraryTimer() {
  FrameState& f = FrameContext();
  if (f.timerId == -1) return;
  TIMER_StopTimer(f.timerId, kLibraryTimerName, &f.timerDuration, &f.timerStopTime);
  TIMER_ReportTimerDurations(f.timerStartTime, f.timerStopTime);
}

void StartAnalysisTimer(int analysisType) {
  TIMER_StartTimer(FrameContext().timerId, AnalysisLabel(analysisType).text, nullptr);
}

void StopAnalysisTimer(int analysisType) {
  FrameState& f = FrameContext();
  TIMER_StopTimer(f.timerId, AnalysisLabel(analysisType).text, &f.timerDuration, nullptr);
}

int ClearSequenceCache() {
  FrameState& f = FrameContext();
  const int code = ZREXT_MpsSeqCacheClear();
  // The cache-clear result replaces lastErrorCode without touching the message, since this export
  // runs without clearing the frame.
  f.lastErrorCode = OffsetCode(code, kExtensionCodeOffset);
  return f.lastErrorCode;
}

void ApplyCaptureTimeOut(double timeOutSec) {
  RequireInitialised();
  zrapiHndl* hndl = FrameContext().hndl;
  // Written into the handle's receiver settings, which SetTxRx then applies; a non-zero result
  // still leaves the new value in the handle.
  hndl->receiverSettings.triggerTimeOut = timeOutSec;
  // The instrument's own code, without the usual offset and without a message.
  if (const int code = hndl->SetTxRx()) RaiseKeep(code);
}

}  // namespace zr6050ext

extern "C" {

using zr6050ext::kThrownPassThrough;

// The timer exports report nothing: they always return 0 and leave the last
// error as it was.
ZR6050EXT_API int ZR6050EXT_StartZR6050ExtTimer(void) {
  zr6050ext::RunPassThrough([] { zr6050ext::StartLibraryTimer(); return 0; }, 0);
  return 0;
}

ZR6050EXT_API int ZR6050EXT_StopZR6050ExtTimer(void) {
  zr6050ext::RunPassThrough([] { zr6050ext::ClearLibraryTimerHistory(); return 0; }, 0);
  return 0;
}

ZR6050EXT_API int ZR6050EXT_ReportTimerDurations(void) {
  zr6050ext::RunPassThrough([] { zr6050ext::ReportLibraryTimer(); return 0; }, 0);
  return 0;
}

ZR6050EXT_API int ZR6050EXT_SeqCacheClear(void) {
  return zr6050ext::RunWithoutClear([] { zr6050ext::ClearSequenceCache(); });
}

ZR6050EXT_API int ZR6050EXT_SetCaptureTimeOut(double timeOut) {
  return zr6050ext::RunExport([&] { zr6050ext::ApplyCaptureTimeOut(timeOut); });
}

ZR6050EXT_API int ZR6050EXT_DBG_EnableLoopbackTest(int enable) {
  return zr6050ext::RunPassThrough([&] { return ZREXT_DBG_EnableLoopbackTest(enable); },
                                   kThrownPassThrough);
}

}  // extern "C"
