// The virtual tester's side of the scripted results (zremu_script.h).
#ifndef ZREMU_CONTROL_SCRIPT_QUEUE_H
#define ZREMU_CONTROL_SCRIPT_QUEUE_H

#include <memory>
#include <string>

#include "zrapi.h"

namespace emu {

struct ScriptedAnswer {
  std::unique_ptr<zrapiResult> result;  // may be null
  int code = 0;                         // non-zero: a failure with text
  std::string text;
};

// Takes the oldest entry; false when the queue is empty.
bool TakeScriptedAnswer(ScriptedAnswer& answer);

}  // namespace emu

#endif
