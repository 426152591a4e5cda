/*
 * Starts and stops the library on the caller's instrument handle, and builds its version line and
 * last-error text. InitLibrary binds the handle first and clears the sequence cache. It then
 * starts the extension API and its MPS layer, checks the tester type and binds the generator to
 * the same handle. Only after all of these succeed does it start the timer, fill the averaging
 * table and set initialised. TerminateLibrary clears both started flags before releasing anything,
 * so later calls fail RequireInitialised and the handle's text is no longer read. Each failure
 * raises with the closed library's code shifted by that library's offset.
 */
#include "frame/lifecycle.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "ZRapiExt.h"
#include "frame/averaging_kinds.h"
#include "frame/call_frame.h"
#include "frame/frame_state.h"
#include "frame/timer_controls.h"
#include "frame/generator_handle.h"
#include "zr6050ext/zr6050ext.h"
#include "zrapi.h"

namespace zr6050ext {
namespace {

// Size of the model text that ZREXT_MpsInitialize fills; the text itself is
// not used, the tester type alone decides.
constexpr int kModelTextSize = 16;
constexpr int kTesterTypeZr6050 = 1;

}  // namespace

void InitLibrary(zrapiHndl* hndl) {
  FrameState& f = FrameContext();
  if (hndl == nullptr) Raise(1, "Error: hndl is null pointer\n");
  f.hndl = hndl;
  f.hndlUsable = true;
  // Kept false until the last step, so a start that fails part-way leaves the library refusing
  // calls, even after an earlier successful start.
  f.initialised = false;

  // A stale sequence from an earlier session must not survive the start;
  // the extension API may refuse it before its own start, which is harmless.
  ZREXT_MpsSeqCacheClear();

  f.lastErrorCode = OffsetCode(ZREXT_Init(hndl), kExtensionCodeOffset);
  if (f.lastErrorCode != 0) {
    Raise(f.lastErrorCode, "Error: Fail to to initialize ZRapiExt\n");
  }

  int testerType = 0;
  char model[kModelTextSize] = {0};
  f.lastErrorCode = OffsetCode(ZREXT_MpsInitialize(&testerType, model, kModelTextSize),
                               kExtensionCodeOffset);
  if (f.lastErrorCode != 0) Raise(f.lastErrorCode, "Error: Fail to initialize MPS\n");
  // Any other tester type is refused with code 15, even though the extension API accepted it.
  if (testerType != kTesterTypeZr6050) {
    Raise(15,
          "Error: The tester is not ZR6050. Please connect to ZR6050 tester in order to use "
          "module ZR6050Ext\n");
  }

  // hndl is non-null here, so the generator adopts the caller's handle as its own.
  f.lastErrorCode = OffsetCode(InitGeneratorHandle(hndl), kInstrumentCodeOffset);
  if (f.lastErrorCode != 0) {
    Raise(f.lastErrorCode, "Error: Fail to initialize MSWF (Multi segment waveform) => %s\n",
          hndl->errorText);
  }

  StartLibraryTimer();
  EnterAveragingKinds();
  ZREXT_DBG_KeepVsaVsgInSequenceMode(1);
  f.initialised = true;
}

void TerminateLibrary() {
  FrameState& f = FrameContext();
  f.initialised = false;
  f.hndlUsable = false;
  ReleaseGeneratorHandle(f.hndl);
  // Only the extension API's own shutdown decides the result.
  ZREXT_MpsSeqCacheClear();
  f.lastErrorCode = OffsetCode(ZREXT_Terminate(), kExtensionCodeOffset);
}

void WriteVersion(char* buffer, int bufferSize) {
  if (buffer == nullptr) Raise(1, "Error: buffer is null pointer\n");
  if (bufferSize < 1) Raise(12, "Error: Incorrect parameter.  bufferSize = %d\n", bufferSize);
  const auto size = static_cast<std::size_t>(bufferSize);
  std::snprintf(buffer, size, "ZR6050Ext: %s%s\n", kLibraryVersion, kLibraryBuild);

  // A temporary as large as the caller's buffer lets the extension API write up to bufferSize
  // characters; if that call fails, the version line stays without the extension text.
  std::unique_ptr<char[]> extensionVersion(new (std::nothrow) char[size]);
  if (!extensionVersion) {
    Raise(1, "Error: Fails to create a temporary buffer to store ZRapiExt version\n");
  }
  extensionVersion[0] = '\0';
  if (ZREXT_GetVersion(extensionVersion.get(), bufferSize) != 0) return;
  // Terminates the temporary in case the extension API filled it to the end.
  extensionVersion[size - 1] = '\0';
  const std::size_t used = std::strlen(buffer);
  // Appended only when at least one character besides the terminator is free: with bufferSize 20,
  // a 19-character line leaves nothing to add.
  if (used + 1 < size) std::snprintf(buffer + used, size - used, "%s", extensionVersion.get());
}

zrapiHndl* BoundHandlePointer() { return FrameContext().hndl; }

bool LibraryStarted() { return FrameContext().initialised; }

const char* LastErrorText() {
  const FrameState& f = FrameContext();
  if (f.lastErrorMessage[0] != '\0') return f.lastErrorMessage;
  // The handle's text is read only while hndlUsable holds, since after Terminate the caller may
  // have destroyed the handle.
  if (f.hndlUsable && f.hndl != nullptr && f.hndl->errorText[0] != '\0') return f.hndl->errorText;
  return "N/A";
}

}  // namespace zr6050ext

extern "C" {

ZR6050EXT_API int ZR6050EXT_Init(zrapiHndl* hndl) {
  return zr6050ext::RunExport([&] { zr6050ext::InitLibrary(hndl); });
}

ZR6050EXT_API int ZR6050EXT_Terminate(void) {
  return zr6050ext::RunExport([] { zr6050ext::TerminateLibrary(); });
}

ZR6050EXT_API int ZR6050EXT_GetVersion(char* buffer, int bufferSize) {
  return zr6050ext::RunExport([&] { zr6050ext::WriteVersion(buffer, bufferSize); });
}

ZR6050EXT_API const char* ZR6050EXT_GetLastErr(void) { return zr6050ext::LastErrorText(); }

}  // extern "C"
