#include "zrcommon/bounded_format.h"

#include <cstdio>
#include <vector>

namespace zrcommon {

std::size_t FormatIntoV(char* buffer, std::size_t size, const char* format, va_list args) {
  if (buffer == nullptr || size == 0) return 0;
  const int wanted = std::vsnprintf(buffer, size, format, args);
  if (wanted < 0) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<std::size_t>(wanted) < size ? static_cast<std::size_t>(wanted) : size - 1;
}

std::size_t FormatInto(char* buffer, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::size_t written = FormatIntoV(buffer, size, format, args);
  va_end(args);
  return written;
}

std::string FormatTextV(std::size_t limit, const char* format, va_list args) {
  std::vector<char> buffer(limit + 1);
  const std::size_t written = FormatIntoV(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), written);
}

std::string FormatText(std::size_t limit, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(limit, format, args);
  va_end(args);
  return text;
}

}  // namespace zrcommon
