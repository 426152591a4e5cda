// State of the multi-packet capture (g_captureCnt itself is exported data,
// defined with the library context). Only the capture's own files include
// this header; its neighbours and the tests use capture_setup.h.
#ifndef ZR6050EXT_CAPTURE_CAPTURE_STATE_H
#define ZR6050EXT_CAPTURE_CAPTURE_STATE_H

#include "capture/capture_setup.h"

namespace zr6050ext {

struct CaptureState {
  int multiCaptureDataRate = 0;
  // An HT40 capture armed at its centre frequency, waiting for
  // ZR6050EXT_FinishMultiCapture to take the two side bands.
  bool ht40Pending = false;
  CaptureArguments ht40Capture;
  // A waveform load through the library's handle replaced the capture record
  // after the last capture filled it.
  bool recordReplaced = false;
  // Plain captures armed since the library was loaded: a multi-analysis run
  // notes the count when it arms its own sequence, and a plain capture armed
  // after it has replaced that sequence on the tester.
  int plainArmings = 0;
};

// The process-wide state of the multi-packet capture: created when the library is loaded,
// destroyed when it is unloaded. Only its own subsystem writes it.
CaptureState& CaptureContext();

}  // namespace zr6050ext

#endif
