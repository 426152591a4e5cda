/*
 * Implements the error side of the call frame. Helpers write a bounded message into the frame
 * state and throw Failure carrying the code. RunGuarded catches that, allocation failures and
 * anything else, so every export returns lastErrorCode and no exception crosses the C boundary.
 * The export runner clears the error state first. The no-clear runner keeps a message that an
 * earlier call left.
 */
#include "frame/call_frame.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/frame_state.h"
#include "zrcommon/bounded_format.h"

namespace zr6050ext {

void ClearError() {
  FrameState& f = FrameContext();
  f.lastErrorCode = 0;
  std::memset(f.lastErrorMessage, 0, sizeof f.lastErrorMessage);
}

int LastErrorCode() { return FrameContext().lastErrorCode; }

const char* LastErrorMessage() { return FrameContext().lastErrorMessage; }

void SetErrorCode(int code) { FrameContext().lastErrorCode = code; }

void SetMessageV(const char* format, va_list args) {
  FrameState& f = FrameContext();
  zrcommon::FormatIntoV(f.lastErrorMessage, sizeof f.lastErrorMessage, format, args);
}

void SetMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetMessageV(format, args);
  va_end(args);
}

void AppendMessage(const char* format, ...) {
  FrameState& f = FrameContext();
  const std::size_t used = std::strlen(f.lastErrorMessage);
  // Nothing is appended once only the terminator's byte is left: with 1023 characters used, 1023 +
  // 1 >= 1024 and the call returns.
  if (used + 1 >= sizeof f.lastErrorMessage) return;
  va_list args;
  va_start(args, format);
  zrcommon::FormatIntoV(f.lastErrorMessage + used, sizeof f.lastErrorMessage - used, format, args);
  va_end(args);
}

void Raise(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  SetMessageV(format, args);
  va_end(args);
  RaiseKeep(code);
}

void RaiseText(int code, const char* text) {
  FrameState& f = FrameContext();
  // Copied with %s so that a '%' in a closed library's text is not read as a format directive; a
  // null text leaves an empty message.
  std::snprintf(f.lastErrorMessage, sizeof f.lastErrorMessage, "%s", text ? text : "");
  RaiseKeep(code);
}

void RequireFinite(double value, const char* name) {
  if (!std::isfinite(value)) Raise(12, "Error: %s should be a finite number\n", name);
}

void RaiseKeep(int code) {
  FrameContext().lastErrorCode = code;
  throw Failure{code};
}

void RequireInitialised() {
  const FrameState& f = FrameContext();
  if (!f.initialised || f.hndl == nullptr) {
    Raise(1,
          "Error: The library is not initialised. Call ZR6050EXT_Init with a connected handle "
          "first\n");
  }
}

namespace {

int RunGuarded(void (*body)(void*), void* state) noexcept {
  FrameState& f = FrameContext();
  try {
    body(state);
  } catch (const Failure& failure) {
    // The message was written before the throw, so only the code is taken from the Failure.
    f.lastErrorCode = failure.code;
  } catch (const std::bad_alloc&) {
    f.lastErrorCode = 1;
    std::snprintf(f.lastErrorMessage, sizeof f.lastErrorMessage, "Error: Out of memory\n");
  } catch (...) {
    f.lastErrorCode = 1;
    std::snprintf(f.lastErrorMessage, sizeof f.lastErrorMessage, "Error: Unexpected failure\n");
  }
  return f.lastErrorCode;
}

}  // namespace

int RunExportBody(void (*body)(void*), void* state) noexcept {
  ClearError();
  return RunGuarded(body, state);
}

int RunBodyNoClear(void (*body)(void*), void* state) noexcept { return RunGuarded(body, state); }

}  // namespace zr6050ext
