// State of the virtual tester's extension API (ZREXT_*), shared by its
// modules: lifecycle, last error text, debug switches.
#ifndef ZREMU_INSTRUMENT_EXTENSION_STATE_H
#define ZREMU_INSTRUMENT_EXTENSION_STATE_H

#include <new>
#include <string>

#include "zrapi.h"

namespace emu {

struct ExtensionState {
  bool initialised = false;
  zrapiHndl* hndl = nullptr;   // the handle given to ZREXT_Init
  int testerType = 1;          // reported by ZREXT_MpsInitialize
  bool loopback = false;       // generator-to-analyser loopback
  bool keepSequenceMode = false;
  std::string lastErr;         // ZREXT_GetLastErr
};

ExtensionState& Ext();

// Common entry of every ZREXT_ function: journals the call, clears the last
// error text, applies an injected fault and, when needsInit, refuses a call
// before ZREXT_Init or after ZREXT_Terminate. Returns 0 to go on, else the
// code to return (its text already in lastErr).
int ExtEnter(const char* operation, const std::string& arguments, bool needsInit = true);
// Sets the last error text (bounded) and returns code.
int ExtFail(int code, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Runs the body of a ZREXT_ function so that nothing thrown crosses the C
// interface: running out of memory, or any other failure inside the virtual
// tester, is ZREXT_ERR_INTERNAL with a last error text naming the operation.
int ExtInternalFailure(const char* operation, bool outOfMemory) noexcept;
template <class Body>
int ExtGuard(const char* operation, Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return ExtInternalFailure(operation, true);
  } catch (...) {
    return ExtInternalFailure(operation, false);
  }
}

// Registers a function that drops a module's built sequences: called by
// ZREXT_MpsSeqCacheClear and ZREXT_Terminate. Call it from a namespace-scope
// initialiser in the module's file, like RegisterReset.
bool RegisterSequenceCacheClear(void (*clearFunction)());

}  // namespace emu

#endif
