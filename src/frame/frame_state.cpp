/*
 * Defines the frame's single state object, reached through FrameContext, and the exported capture
 * count.
 */
#include "frame/frame_state.h"

#include "zr6050ext/zr6050ext.h"

int g_captureCnt = 0;

namespace zr6050ext {
namespace {
FrameState g_frameContext;
}  // namespace

FrameState& FrameContext() { return g_frameContext; }

}  // namespace zr6050ext
