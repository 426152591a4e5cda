// The call journal's storage: the last kCapacity calls, their texts in one
// block of kTextBytes that is allocated and touched once, on the first call.
//
// A long run then neither grows the journal nor scatters small allocations
// among the large buffers of captures and analyses: such allocations, freed
// one by one as the oldest calls drop out, keep the heap from giving back
// what a measurement frees, and a program that repeats a measurement would
// see its peak memory climb with every repetition.
#ifndef ZREMU_CONTROL_JOURNAL_RING_H
#define ZREMU_CONTROL_JOURNAL_RING_H

#include <cstddef>
#include <memory>
#include <string_view>

namespace emu {

class JournalRing {
 public:
  static constexpr std::size_t kCapacity = 10000;
  static constexpr std::size_t kTextBytes = std::size_t{2} << 20;
  // Arguments beyond this are cut (a call with arrays of many thousand values).
  static constexpr std::size_t kMaxArgumentBytes = 16384;

  // Adds a call; the oldest calls drop out when kCapacity calls are held or
  // their texts need the room.
  void Add(std::string_view operation, std::string_view arguments);
  std::size_t Size() const { return size_; }
  // Texts of the index-th oldest call (index < Size()), terminated; valid
  // until the next Add or Clear.
  const char* Operation(std::size_t index) const;
  const char* Arguments(std::size_t index) const;
  void Clear() { size_ = 0; }

 private:
  struct Entry {
    std::size_t offset = 0;     // operation text, then the arguments
    std::size_t arguments = 0;  // offset of the arguments
  };
  const Entry& At(std::size_t index) const { return entries_[(first_ + index) % kCapacity]; }
  void DropOldest();
  // Where `need` bytes can go, after dropping the oldest calls in their way.
  std::size_t Reserve(std::size_t need);

  std::unique_ptr<Entry[]> entries_;
  std::unique_ptr<char[]> text_;
  std::size_t first_ = 0;
  std::size_t size_ = 0;
  std::size_t writeAt_ = 0;
};

}  // namespace emu

#endif
