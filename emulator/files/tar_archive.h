// The POSIX ustar archive layout (IEEE Std 1003.1): a 512-byte header per
// member, its data padded to 512 bytes, two zero blocks at the end. Only
// what a SigMF archive needs: directories and regular files.
#ifndef ZREMU_FILES_TAR_ARCHIVE_H
#define ZREMU_FILES_TAR_ARCHIVE_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace emu {

inline constexpr std::uint64_t kTarBlock = 512;

// Writes a member header; `type` '0' regular file, '5' directory. False when
// the name does not fit the header or the write fails.
bool WriteTarHeader(std::FILE* file, const std::string& name, std::uint64_t size, char type);
// Zero bytes that pad `size` bytes of data to a whole block.
bool WriteTarPadding(std::FILE* file, std::uint64_t size);
bool WriteTarEnd(std::FILE* file);

struct TarMember {
  std::string name;
  char type = '0';
  std::uint64_t offset = 0;  // of the data in the file
  std::uint64_t size = 0;
};

// Unreadable: the file could not be read where it should have been (a read
// error, or a name that opens as a folder), which says nothing about its
// contents.
enum class TarProblem { None, Truncated, Malformed, Unreadable };

// Lists the members of an archive of fileSize bytes, checking every header
// and that every member's data lies inside the file.
TarProblem ReadTarMembers(std::FILE* file, std::uint64_t fileSize, std::vector<TarMember>& members,
                          std::string& error);

}  // namespace emu

#endif
