// Library-wide start of the virtual tester's instrument API (zrapiInit).
#include <string>

#include "control/emulator_hooks.h"
#include "control/journal_format.h"
#include "instrument/api_start.h"
#include "zrapi.h"

namespace emu {
namespace {

bool g_apiStarted = false;

void ResetApiStart() { g_apiStarted = false; }
const bool kRegistered = RegisterReset(&ResetApiStart);

}  // namespace

bool ApiStarted() { return g_apiStarted; }

}  // namespace emu

// initialize true starts the API, false stops it. Nothing in the virtual
// tester needs the start, but a failure can be injected as on a real
// instrument whose driver does not come up. Returns 0 or the injected code.
int zrapiInit(bool initialize) {
  emu::Journal("zrapiInit", emu::JournalArgs().Add("initialize", initialize ? 1 : 0));
  int code = 0;
  std::string text;
  if (emu::TakeFault("zrapiInit", &code, &text)) return code;
  emu::g_apiStarted = initialize;
  return 0;
}
