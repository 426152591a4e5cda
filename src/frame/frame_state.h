// State of the library frame: the bound instrument handle, the last error,
// the library's timer and logger, and the averaging-kind table. Only the
// frame's own files include this header; the other subsystems and the tests
// read the frame through call_frame.h, lifecycle.h, timer_controls.h and
// averaging_kinds.h.
#ifndef ZR6050EXT_FRAME_FRAME_STATE_H
#define ZR6050EXT_FRAME_FRAME_STATE_H

#include <map>
#include <string>

#include "frame/averaging_kinds.h"

class zrapiHndl;

namespace zr6050ext {

struct FrameState {
  zrapiHndl* hndl = nullptr;  // the caller's handle, not owned
  // hndl may be read: ZR6050EXT_Init stored it and no ZR6050EXT_Terminate
  // came after. The caller may destroy its handle once the library is
  // stopped, so a stopped library keeps the pointer but never follows it.
  bool hndlUsable = false;
  bool initialised = false;   // the last ZR6050EXT_Init succeeded and no Terminate followed
  int lastErrorCode = 0;
  char lastErrorMessage[1024] = {0};
  int timerId = -1;
  int loggerId = -1;
  double timerStartTime = 0.0;
  double timerStopTime = 0.0;
  double timerDuration = 0.0;
  AveragingKindTable averagingKinds;
};

// The process-wide state of the library frame: created when the library is loaded,
// destroyed when it is unloaded. Only its own subsystem writes it.
FrameState& FrameContext();

}  // namespace zr6050ext

#endif
