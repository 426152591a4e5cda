// Byte positions in files of any size. std::fseek and std::ftell take a
// long, which is 32 bits on Windows even in 64-bit builds, so plain C
// streams cannot reach past 2 GB there; a capture of 150 million samples is
// already that large. These go through the C runtime's 64-bit calls on
// Windows and through fseek/ftell where long is 64 bits.
#ifndef ZREMU_FILES_FILE_POSITION_H
#define ZREMU_FILES_FILE_POSITION_H

#include <cstdint>
#include <cstdio>

namespace emu {

// Moves to `offset` bytes from the start. False when the move fails or the
// offset cannot be expressed on this platform.
bool SeekFile(std::FILE* file, std::uint64_t offset);

// The file's size in bytes; moves the position to the end. False on failure.
bool FileSize(std::FILE* file, std::uint64_t& size);

}  // namespace emu

#endif
