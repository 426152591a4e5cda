// Extension API of the virtual tester: common entry, lifecycle, version,
// last error and debug switches. Sequence captures, playback and PER live in
// their own modules.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "control/emulator_hooks.h"
#include "control/journal_format.h"
#include "instrument/extension_state.h"
#include "ZRapiExt.h"
#include "zrcommon/bounded_format.h"

namespace emu {

ExtensionState& Ext() {
  static ExtensionState state;
  return state;
}

namespace {
void ResetExtension() { Ext() = ExtensionState(); }
const bool kRegistered = RegisterReset(&ResetExtension);
}  // namespace

int ExtEnter(const char* operation, const std::string& arguments, bool needsInit) {
  ExtensionState& ext = Ext();
  ext.lastErr.clear();
  Journal(operation, arguments);
  int code = 0;
  std::string text;
  if (TakeFault(operation, &code, &text)) {
    ext.lastErr = text;
    return code;
  }
  if (needsInit && !ext.initialised) {
    return ExtFail(ZREXT_ERR_NOT_INITIALIZED, "%s: the extension API is not initialised (call ZREXT_Init)",
                   operation);
  }
  return 0;
}

int ExtFail(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Ext().lastErr = zrcommon::FormatTextV(zrcommon::kTextLimit, format, args);
  va_end(args);
  return code;
}

int ExtInternalFailure(const char* operation, bool outOfMemory) noexcept {
  try {
    ExtFail(ZREXT_ERR_INTERNAL, "%s: %s", operation,
            outOfMemory ? "out of memory" : "internal failure of the virtual tester");
  } catch (...) {
    // Not even the text could be kept: the code alone tells the caller.
  }
  return ZREXT_ERR_INTERNAL;
}

namespace {

std::vector<void (*)()>& SequenceCacheClearFunctions() {
  static std::vector<void (*)()> functions;
  return functions;
}

void ClearSequenceCaches() {
  for (auto* clear : SequenceCacheClearFunctions()) clear();
}

// Version text of the virtual tester's extension API, one line.
constexpr const char* kExtensionVersion = "ZRapiExt: 2.4.0 (virtual)\n";

// Model text that ZREXT_MpsInitialize reports with each tester type.
const char* ModelText(int testerType) { return testerType == 1 ? "ZR6050" : "ZR-unsupported"; }

}  // namespace

bool RegisterSequenceCacheClear(void (*clearFunction)()) {
  SequenceCacheClearFunctions().push_back(clearFunction);
  return true;
}

}  // namespace emu

extern "C" {

// Binds the extension API to a connected handle. Calling it again while
// started binds it to the (possibly other) handle given.
int ZREXT_Init(zrapiHndl* hndl) {
  return emu::ExtGuard("ZREXT_Init", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_Init", emu::JournalArgs().Add("hndl", hndl ? "set" : "null"),
                               false)) {
      return rc;
    }
    if (hndl == nullptr) return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "ZREXT_Init: hndl is null");
    if (!hndl->IsConnected()) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT,
                          "ZREXT_Init: the handle is not connected to a tester");
    }
    emu::ExtensionState& ext = emu::Ext();
    ext.initialised = true;
    ext.hndl = hndl;
    return 0;
  });
}

// Releases the extension API: built sequences are dropped and the debug
// switches return to off. Fails when the API is not started.
int ZREXT_Terminate(void) {
  return emu::ExtGuard("ZREXT_Terminate", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_Terminate", "")) return rc;
    emu::ClearSequenceCaches();
    emu::ExtensionState& ext = emu::Ext();
    ext.initialised = false;
    ext.hndl = nullptr;
    ext.loopback = false;
    ext.keepSequenceMode = false;
    return 0;
  });
}

int ZREXT_MpsInitialize(int* testerType, char* model, int modelSize) {
  return emu::ExtGuard("ZREXT_MpsInitialize", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_MpsInitialize", emu::JournalArgs().Add("modelSize", modelSize))) {
      return rc;
    }
    if (testerType == nullptr) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT, "ZREXT_MpsInitialize: testerType is null");
    }
    if (model != nullptr && modelSize < 1) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT,
                          "ZREXT_MpsInitialize: modelSize is %d, it must be at least 1", modelSize);
    }
    const int type = emu::Ext().testerType;
    *testerType = type;
    if (model != nullptr) {
      std::snprintf(model, static_cast<std::size_t>(modelSize), "%s", emu::ModelText(type));
    }
    return 0;
  });
}

int ZREXT_MpsSeqCacheClear(void) {
  return emu::ExtGuard("ZREXT_MpsSeqCacheClear", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_MpsSeqCacheClear", "")) return rc;
    emu::ClearSequenceCaches();
    return 0;
  });
}

// Answers before ZREXT_Init as well: the version belongs to the library, not
// to a session.
int ZREXT_GetVersion(char* buffer, int bufferSize) {
  return emu::ExtGuard("ZREXT_GetVersion", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_GetVersion", emu::JournalArgs().Add("bufferSize", bufferSize),
                               false)) {
      return rc;
    }
    if (buffer == nullptr || bufferSize < 1) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT,
                          "ZREXT_GetVersion: no buffer (buffer %s, bufferSize %d)",
                          buffer ? "set" : "null", bufferSize);
    }
    std::snprintf(buffer, static_cast<std::size_t>(bufferSize), "%s", emu::kExtensionVersion);
    return 0;
  });
}

// Answers at any time and changes nothing, so that the text of a failure
// stays readable until the next call that can fail.
// A getter has no code to fail with: when the journal cannot take the call
// (out of memory), the call goes unrecorded and the text is still answered.
const char* ZREXT_GetLastErr(void) {
  try {
    emu::Journal("ZREXT_GetLastErr", "");
  } catch (...) {
  }
  return emu::Ext().lastErr.c_str();
}

int ZREXT_DBG_KeepVsaVsgInSequenceMode(int keep) {
  return emu::ExtGuard("ZREXT_DBG_KeepVsaVsgInSequenceMode", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_DBG_KeepVsaVsgInSequenceMode",
                               emu::JournalArgs().Add("keep", keep))) {
      return rc;
    }
    if (keep != 0 && keep != 1) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT,
                          "ZREXT_DBG_KeepVsaVsgInSequenceMode: keep is %d, it must be 0 or 1", keep);
    }
    emu::Ext().keepSequenceMode = keep == 1;
    return 0;
  });
}

int ZREXT_DBG_EnableLoopbackTest(int enable) {
  return emu::ExtGuard("ZREXT_DBG_EnableLoopbackTest", [&]() -> int {
    if (int rc = emu::ExtEnter("ZREXT_DBG_EnableLoopbackTest", emu::JournalArgs().Add("enable", enable))) {
      return rc;
    }
    if (enable != 0 && enable != 1) {
      return emu::ExtFail(ZREXT_ERR_INVALID_ARGUMENT,
                          "ZREXT_DBG_EnableLoopbackTest: enable is %d, it must be 0 or 1", enable);
    }
    emu::Ext().loopback = enable == 1;
    return 0;
  });
}

}  // extern "C"
