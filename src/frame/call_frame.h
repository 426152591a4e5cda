// The call frame shared by every export: clear the error state, run the body,
// turn whatever the body throws into a code and a message, return the code.
#ifndef ZR6050EXT_FRAME_CALL_FRAME_H
#define ZR6050EXT_FRAME_CALL_FRAME_H

#include <cstdarg>
#include <climits>

namespace zr6050ext {

inline constexpr int kMessageSize = 1024;

// A code that a closed library returned is passed on with an offset naming
// the library that refused: the instrument API adds 1000, the extension API
// (sequences, generator, PER) adds 2000.
inline constexpr int kInstrumentCodeOffset = 1000;
inline constexpr int kExtensionCodeOffset = 2000;

// A closed library's code with its library's offset (0 stays 0). Any int may
// come back from a closed library: a code within the offset of INT_MAX is
// filed as INT_MAX rather than overflowing.
constexpr int OffsetCode(int code, int offset) {
  if (code == 0) return 0;
  return code > INT_MAX - offset ? INT_MAX : code + offset;
}

// Thrown by Raise; the message is already in the context when it is caught.
struct Failure {
  int code;
};

// Clears lastErrorCode and all of lastErrorMessage.
void ClearError();

// The last failure as the frame holds it: its code, and the library's own
// message (a buffer of kMessageSize characters, always terminated, all zero
// after a cleared call). LastErrorText() adds the fall-backs the export shows.
int LastErrorCode();
const char* LastErrorMessage();
// Sets lastErrorCode without a message, for the results that pass a closed
// library's code on with no text of the library's own.
void SetErrorCode(int code);

// Writes the message (printf format, bounded to 1024 characters, always
// terminated), sets lastErrorCode and throws Failure.
[[noreturn]] void Raise(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same with a fixed text copied unchanged (at most 1023 characters),
// for closed-library texts that may contain '%'.
[[noreturn]] void RaiseText(int code, const char* text);
// Sets lastErrorCode and throws, keeping the message already written.
[[noreturn]] void RaiseKeep(int code);
// Refuses a value that is not a finite number with code 12 and "Error:
// <name> should be a finite number\n".
void RequireFinite(double value, const char* name);
// Writes the message without throwing (bounded, terminated).
void SetMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetMessageV(const char* format, va_list args);
// Appends to the message, bounded; the message stays terminated.
void AppendMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Result of an inner operation that reports like an export: a non-zero code
// leaves the current call with that code and the message the operation wrote.
inline void Propagate(int code) {
  if (code != 0) RaiseKeep(code);
}

// Fails with code 1 unless ZR6050EXT_Init has succeeded (and no
// ZR6050EXT_Terminate came after it).
void RequireInitialised();

// Runs body inside the frame: clears the error state first, catches
// everything and returns lastErrorCode.
int RunExportBody(void (*body)(void*), void* state) noexcept;
// The same without clearing the error state first.
int RunBodyNoClear(void (*body)(void*), void* state) noexcept;

template <class Body>
int RunExport(Body&& body) noexcept {
  return RunExportBody([](void* p) { (*static_cast<Body*>(p))(); }, &body);
}
template <class Body>
int RunWithoutClear(Body&& body) noexcept {
  return RunBodyNoClear([](void* p) { (*static_cast<Body*>(p))(); }, &body);
}

// For the exports that pass a closed library's result through and never touch
// the error state (timers, debug switches): returns what body returns, or
// onFailure when anything is thrown, with lastErrorCode and
// lastErrorMessage unchanged either way.
template <class Body>
int RunPassThrough(Body&& body, int onFailure) noexcept {
  try {
    return body();
  } catch (...) {
    return onFailure;
  }
}

}  // namespace zr6050ext

#endif
