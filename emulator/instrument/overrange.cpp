#include "instrument/overrange.h"

#include <functional>

#include "control/emulator_hooks.h"

namespace emu {
namespace {

struct ClipState {
  const double* real = nullptr;
  const double* imag = nullptr;
  int numSamples = 0;
  std::vector<std::pair<int, int>> windows;
};

ClipState& State() {
  static ClipState state;
  return state;
}

void ResetClipping() { State() = ClipState(); }
const bool kRegistered = RegisterReset(&ResetClipping);

// Index of `p` in the record's array `base` of `count` samples, or -1.
// Compared with std::less, which orders any two pointers.
long long IndexIn(const double* base, int count, const double* p) {
  if (base == nullptr || p == nullptr) return -1;
  const std::less<const double*> before;
  if (before(p, base) || !before(p, base + count)) return -1;
  return p - base;
}

}  // namespace

void NoteClipping(const zrapiCapture& record, std::vector<std::pair<int, int>> clippedWindows) {
  ClipState& state = State();
  state.real = record.realSamples;
  state.imag = record.imagSamples;
  state.numSamples = record.numSamples;
  state.windows = std::move(clippedWindows);
}

bool CaptureClipped(const zrapiCapture& capture) {
  const ClipState& state = State();
  if (state.windows.empty() || capture.numSamples < 1) return false;
  long long first = IndexIn(state.real, state.numSamples, capture.realSamples);
  if (first < 0) first = IndexIn(state.imag, state.numSamples, capture.imagSamples);
  if (first < 0) return false;
  const long long last = first + capture.numSamples;
  for (const auto& [start, count] : state.windows) {
    if (start < last && first < start + count) return true;
  }
  return false;
}

}  // namespace emu
