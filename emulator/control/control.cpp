// Control interface: fault injection, call journal, reset of every module.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "control/emulator_hooks.h"
#include "control/journal_format.h"
#include "control/journal_ring.h"
#include "control/zremu_control.h"
#include "instrument/extension_state.h"

namespace emu {
namespace {

struct Fault {
  int code = 0;
  std::string text;
  bool everyCall = false;
  bool outOfMemory = false;  // throw std::bad_alloc instead of returning code
};

struct ControlState {
  std::map<std::string, Fault, std::less<>> faults;
  // A program that runs for weeks must not grow the journal without end.
  JournalRing journal;
};

ControlState& Control() {
  static ControlState state;
  return state;
}

std::vector<void (*)()>& ResetFunctions() {
  static std::vector<void (*)()> functions;
  return functions;
}

std::string FormatNumber(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

}  // namespace

bool TakeFault(const char* operation, int* code, std::string* text) {
  auto& faults = Control().faults;
  auto it = faults.find(operation);
  if (it == faults.end()) return false;
  *code = it->second.code;
  *text = it->second.text;
  const bool outOfMemory = it->second.outOfMemory;
  if (!it->second.everyCall) faults.erase(it);
  if (outOfMemory) throw std::bad_alloc();
  return true;
}

void Journal(const char* operation, const std::string& arguments) {
  Control().journal.Add(operation != nullptr ? operation : "", arguments);
}

bool RegisterReset(void (*resetFunction)()) {
  ResetFunctions().push_back(resetFunction);
  return true;
}

void JournalArgs::Key(const char* name) {
  if (!text_.empty()) text_ += "; ";
  text_ += name;
  text_ += '=';
}

JournalArgs& JournalArgs::Add(const char* name, double value) {
  Key(name);
  text_ += FormatNumber(value);
  return *this;
}

JournalArgs& JournalArgs::Add(const char* name, int value) {
  Key(name);
  text_ += std::to_string(value);
  return *this;
}

JournalArgs& JournalArgs::Add(const char* name, const char* text) {
  Key(name);
  text_ += text != nullptr ? text : "(null)";
  return *this;
}

JournalArgs& JournalArgs::AddArray(const char* name, const double* values, int count) {
  Key(name);
  text_ += '[';
  for (int i = 0; values != nullptr && i < count; ++i) {
    if (i > 0) text_ += ',';
    text_ += FormatNumber(values[i]);
  }
  text_ += ']';
  return *this;
}

JournalArgs& JournalArgs::AddArray(const char* name, const int* values, int count) {
  Key(name);
  text_ += '[';
  for (int i = 0; values != nullptr && i < count; ++i) {
    if (i > 0) text_ += ',';
    text_ += std::to_string(values[i]);
  }
  text_ += ']';
  return *this;
}

}  // namespace emu

extern "C" {

void ZREMU_Reset(void) {
  emu::Control().faults.clear();
  emu::Control().journal.Clear();
  for (auto* reset : emu::ResetFunctions()) reset();
}

void ZREMU_SetTesterType(int testerType) { emu::Ext().testerType = testerType; }

void ZREMU_InjectFault(const char* operation, int code, const char* text, int everyCall) {
  if (operation == nullptr) return;
  emu::Control().faults[operation] = {code, text != nullptr ? text : "", everyCall != 0};
}

void ZREMU_InjectOutOfMemory(const char* operation) {
  if (operation == nullptr) return;
  emu::Control().faults[operation] = {0, "", false, true};
}

void ZREMU_ClearFaults(void) { emu::Control().faults.clear(); }

int ZREMU_JournalSize(void) { return static_cast<int>(emu::Control().journal.Size()); }

const char* ZREMU_JournalOperation(int index) {
  const auto& journal = emu::Control().journal;
  if (index < 0 || static_cast<std::size_t>(index) >= journal.Size()) return nullptr;
  return journal.Operation(static_cast<std::size_t>(index));
}

const char* ZREMU_JournalArguments(int index) {
  const auto& journal = emu::Control().journal;
  if (index < 0 || static_cast<std::size_t>(index) >= journal.Size()) return nullptr;
  return journal.Arguments(static_cast<std::size_t>(index));
}

int ZREMU_JournalCount(const char* operation) {
  if (operation == nullptr) return 0;
  const auto& journal = emu::Control().journal;
  int count = 0;
  for (std::size_t i = 0; i < journal.Size(); ++i) {
    if (std::strcmp(journal.Operation(i), operation) == 0) ++count;
  }
  return count;
}

const char* ZREMU_JournalLast(const char* operation) {
  if (operation == nullptr) return nullptr;
  const auto& journal = emu::Control().journal;
  for (std::size_t i = journal.Size(); i-- > 0;) {
    if (std::strcmp(journal.Operation(i), operation) == 0) return journal.Arguments(i);
  }
  return nullptr;
}

void ZREMU_ClearJournal(void) { emu::Control().journal.Clear(); }

// No handle (null) when the connection is refused or memory runs out.
zrapiHndl* ZREMU_CreateHandle(void) {
  try {
    auto hndl = std::make_unique<zrapiHndl>();
    if (hndl->ConInit("virtual") != 0) return nullptr;
    return hndl.release();
  } catch (...) {
    return nullptr;
  }
}

void ZREMU_DestroyHandle(zrapiHndl* hndl) { delete hndl; }

}  // extern "C"
