// What every module of the virtual tester shares: fault injection, the call
// journal and the reset of module state.
#ifndef ZREMU_CONTROL_EMULATOR_HOOKS_H
#define ZREMU_CONTROL_EMULATOR_HOOKS_H

#include <string>

namespace emu {

// True when a failure is armed for the operation: fills code and text and
// consumes a one-shot arming.
bool TakeFault(const char* operation, int* code, std::string* text);

// Records a call and its arguments (see zremu_control.h for the format).
void Journal(const char* operation, const std::string& arguments);

// Registers a function that ZREMU_Reset calls to clear a module's state.
// Call it from a namespace-scope initialiser in the module's file.
bool RegisterReset(void (*resetFunction)());

// Runs the body of one of the virtual tester's C functions so that nothing
// thrown leaves it: running out of memory, or any other failure inside the
// tester, returns failureCode.
template <class Body>
int GuardCall(int failureCode, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failureCode;
  }
}

}  // namespace emu

#endif
