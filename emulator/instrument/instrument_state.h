// The virtual tester's state behind one instrument handle.
#ifndef ZREMU_INSTRUMENT_INSTRUMENT_STATE_H
#define ZREMU_INSTRUMENT_INSTRUMENT_STATE_H

#include <string>

#include "zrapi.h"

class zrEmuInstrument {
 public:
  bool connected = false;
  std::string apiMode;
  // The settings last accepted by SetTxRx: what the analyser and the
  // generator are really doing. The handle's public settings are only a
  // request until SetTxRx applies them.
  bool applied = false;
  zrapiReceiverSettings appliedRx;
  zrapiGeneratorSettings appliedTx;
};

namespace emu {

// Common entry of the handle's operations: clears errorText, journals the
// call and applies an injected fault (code returned, its text in errorText).
// Returns 0 when the operation may go on.
int HandleEnter(zrapiHndl& hndl, const char* operation, const std::string& arguments);
// Writes errorText (bounded, terminated) and returns code.
int HandleFail(zrapiHndl& hndl, int code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace emu

#endif
