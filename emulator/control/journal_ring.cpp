#include "control/journal_ring.h"

#include <cstring>

namespace emu {

void JournalRing::DropOldest() {
  first_ = (first_ + 1) % kCapacity;
  --size_;
}

// The text block is a ring: the bytes just ahead of writeAt_ belong to the
// oldest calls. A text that does not fit before the end of the block starts
// again at its beginning, and the bytes left at the end stay unused until
// the write position passes them again.
std::size_t JournalRing::Reserve(std::size_t need) {
  if (size_ == 0) writeAt_ = 0;
  while (size_ > 0) {
    const std::size_t oldest = At(0).offset;
    if (oldest >= writeAt_) {
      // The oldest calls lie ahead: [writeAt_, oldest) is free.
      if (oldest - writeAt_ >= need) break;
      DropOldest();
    } else {
      // Everything held lies in [oldest, writeAt_): the rest of the block is free.
      if (kTextBytes - writeAt_ >= need) break;
      writeAt_ = 0;
    }
  }
  return writeAt_;
}

void JournalRing::Add(std::string_view operation, std::string_view arguments) {
  if (!text_) {
    entries_ = std::make_unique<Entry[]>(kCapacity);
    text_ = std::make_unique<char[]>(kTextBytes);  // zeroed: every page is resident from the start
  }
  operation = operation.substr(0, kMaxArgumentBytes);
  arguments = arguments.substr(0, kMaxArgumentBytes);
  if (size_ == kCapacity) DropOldest();
  const std::size_t need = operation.size() + arguments.size() + 2;
  const std::size_t at = Reserve(need);
  char* out = text_.get() + at;
  std::memcpy(out, operation.data(), operation.size());
  out[operation.size()] = '\0';
  std::memcpy(out + operation.size() + 1, arguments.data(), arguments.size());
  out[need - 1] = '\0';
  entries_[(first_ + size_) % kCapacity] = {at, at + operation.size() + 1};
  ++size_;
  writeAt_ = at + need;
}

const char* JournalRing::Operation(std::size_t index) const { return text_.get() + At(index).offset; }

const char* JournalRing::Arguments(std::size_t index) const { return text_.get() + At(index).arguments; }

}  // namespace emu
