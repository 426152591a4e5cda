// Logger library of the virtual tester: loggers get ids; nothing is ever
// written anywhere.
#include <string>

#include "ZRkit_Logger.h"
#include "control/emulator_hooks.h"
#include "control/journal_format.h"

namespace emu {
namespace {

struct LoggerState {
  int nextId = 1;
};

LoggerState& Loggers() {
  static LoggerState state;
  return state;
}

void ResetLoggers() { Loggers() = LoggerState(); }
const bool kRegistered = RegisterReset(&ResetLoggers);

constexpr int kLoggerErrArgument = 1;
constexpr int kLoggerErrInternal = 2;  // out of memory inside the logger library

}  // namespace
}  // namespace emu

extern "C" int LOGGER_CreateLogger(const char* name, int* loggerId, int options) {
  return emu::GuardCall(emu::kLoggerErrInternal, [&]() -> int {
    emu::Journal("LOGGER_CreateLogger", emu::JournalArgs().Add("name", name).Add("options", options));
    int code = 0;
    std::string text;
    if (emu::TakeFault("LOGGER_CreateLogger", &code, &text)) return code;
    if (name == nullptr || loggerId == nullptr) return emu::kLoggerErrArgument;
    emu::LoggerState& state = emu::Loggers();
    *loggerId = state.nextId++;
    return 0;
  });
}
