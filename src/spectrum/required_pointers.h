// Checking the caller's pointers of an export by name, so that a refusal can
// say which argument was missing.
#ifndef ZR6050EXT_SPECTRUM_REQUIRED_POINTERS_H
#define ZR6050EXT_SPECTRUM_REQUIRED_POINTERS_H

#include <initializer_list>

namespace zr6050ext {

struct NamedPointer {
  const void* pointer;
  const char* name;
};

// Name of the first null pointer, or null when every one is set.
inline const char* FirstNullName(std::initializer_list<NamedPointer> pointers) {
  for (const NamedPointer& p : pointers) {
    if (p.pointer == nullptr) return p.name;
  }
  return nullptr;
}

}  // namespace zr6050ext

#endif
