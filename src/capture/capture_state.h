// State of the multi-packet capture (g_captureCnt itself is exported data).
#ifndef ZR6050EXT_CAPTURE_CAPTURE_STATE_H
#define ZR6050EXT_CAPTURE_CAPTURE_STATE_H

namespace zr6050ext {

struct CaptureState {
  int multiCaptureDataRate = 0;
};

}  // namespace zr6050ext

#endif
