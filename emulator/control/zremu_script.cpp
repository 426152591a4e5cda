// Queue of scripted analysis results.
#include "control/zremu_script.h"

#include <deque>
#include <utility>

#include "control/emulator_hooks.h"
#include "control/script_queue.h"

namespace emu {
namespace {

std::deque<ScriptedAnswer>& Queue() {
  static std::deque<ScriptedAnswer> queue;
  return queue;
}

void ResetScript() { Queue().clear(); }
const bool kRegistered = RegisterReset(&ResetScript);

}  // namespace

bool TakeScriptedAnswer(ScriptedAnswer& answer) {
  auto& queue = Queue();
  if (queue.empty()) return false;
  answer = std::move(queue.front());
  queue.pop_front();
  return true;
}

}  // namespace emu

extern "C" {

void ZREMU_ScriptResult(zrapiResult* result) {
  emu::ScriptedAnswer answer;
  answer.result.reset(result);
  emu::Queue().push_back(std::move(answer));
}

void ZREMU_ScriptFailure(int code, const char* text) {
  emu::ScriptedAnswer answer;
  answer.code = code;
  answer.text = text != nullptr ? text : "";
  emu::Queue().push_back(std::move(answer));
}

int ZREMU_ScriptPending(void) { return static_cast<int>(emu::Queue().size()); }

void ZREMU_ClearScript(void) { emu::Queue().clear(); }

}  // extern "C"
