// Extension API of the virtual tester: lifecycle and debug switches.
#include <cstdarg>
#include <cstdio>

#include "control/emulator_hooks.h"
#include "instrument/extension_state.h"
#include "ZRapiExt.h"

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
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  Ext().lastErr = buffer;
  return code;
}

}  // namespace emu
