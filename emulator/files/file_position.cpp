/*
 * Wraps the platform's 64-bit seek and tell behind one Offset type, so that SeekFile and FileSize
 * work in unsigned 64-bit byte counts; both report any failure as false.
 */
#include "files/file_position.h"

#include <limits>

namespace emu {
namespace {

#if defined(_WIN32)
using Offset = long long;  // __int64 of the C runtime
int Seek(std::FILE* file, Offset offset, int origin) { return _fseeki64(file, offset, origin); }
Offset Tell(std::FILE* file) { return _ftelli64(file); }
#else
using Offset = long;
int Seek(std::FILE* file, Offset offset, int origin) { return std::fseek(file, offset, origin); }
Offset Tell(std::FILE* file) { return std::ftell(file); }
#endif

}  // namespace

bool SeekFile(std::FILE* file, std::uint64_t offset) {
  // An offset above the largest Offset would turn negative in the cast, so it is refused before
  // any seek.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<Offset>::max())) return false;
  return Seek(file, static_cast<Offset>(offset), SEEK_SET) == 0;
}

bool FileSize(std::FILE* file, std::uint64_t& size) {
  if (Seek(file, 0, SEEK_END) != 0) return false;
  const Offset end = Tell(file);
  if (end < 0) return false;
  size = static_cast<std::uint64_t>(end);
  return true;
}

}  // namespace emu
