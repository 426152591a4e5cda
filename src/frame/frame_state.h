// State of the library frame: the bound instrument handle, the last error,
// the library's timer and logger, and the averaging-kind table.
#ifndef ZR6050EXT_FRAME_FRAME_STATE_H
#define ZR6050EXT_FRAME_FRAME_STATE_H

#include <map>
#include <string>

class zrapiHndl;

namespace zr6050ext {

// How a measurement is averaged across result sets.
enum AveragingKind : int {
  kArithmetic = 0,
  kPowerDb = 1,      // 10^(v/10) ... 10*log10
  kAmplitudeDb = 2,  // 10^(v/20) ... 20*log10
};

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
  std::map<std::string, int, std::less<>> averagingKinds;
};

// The process-wide state of the library frame: created when the library is loaded,
// destroyed when it is unloaded. Only its own subsystem writes it.
FrameState& FrameContext();

}  // namespace zr6050ext

#endif
