/*
 * Holds the capture's single state object and returns a reference to it.
 */
#include "capture/capture_state.h"

namespace zr6050ext {
namespace {
CaptureState g_captureContext;
}  // namespace

CaptureState& CaptureContext() { return g_captureContext; }

}  // namespace zr6050ext
