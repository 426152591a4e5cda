// printf-style formatting into storage of a fixed size: the text is cut to
// fit and always terminated, so a long file name or message in an argument
// can never run past the buffer.
#ifndef ZRCOMMON_BOUNDED_FORMAT_H
#define ZRCOMMON_BOUNDED_FORMAT_H

#include <cstdarg>
#include <cstddef>
#include <string>

namespace zrcommon {

// Longest message text kept: the 1024-character error buffers of the
// instrument interfaces, less the terminator.
inline constexpr std::size_t kTextLimit = 1023;

// Writes at most size - 1 characters and the terminator into buffer (size
// > 0); returns the characters written. A format the C library cannot
// apply leaves an empty text.
std::size_t FormatIntoV(char* buffer, std::size_t size, const char* format, va_list args);
std::size_t FormatInto(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The formatted text cut to at most limit characters.
std::string FormatTextV(std::size_t limit, const char* format, va_list args);
std::string FormatText(std::size_t limit, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace zrcommon

#endif
