#include "files/tar_archive.h"

#include <cstring>

#include "files/file_position.h"

namespace emu {
namespace {

// Field offsets and sizes of a ustar header.
constexpr std::size_t kName = 0, kNameSize = 100;
constexpr std::size_t kMode = 100, kUid = 108, kGid = 116, kSize = 124, kSizeSize = 12;
constexpr std::size_t kMtime = 136, kChecksum = 148, kChecksumSize = 8, kType = 156;
constexpr std::size_t kMagic = 257, kVersion = 263, kPrefix = 345, kPrefixSize = 155;

void Octal(char* field, std::size_t width, std::uint64_t value) {
  // width - 1 digits and a terminating NUL.
  std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
}

unsigned Checksum(const unsigned char* header) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < kTarBlock; ++i) {
    sum += (i >= kChecksum && i < kChecksum + kChecksumSize) ? ' ' : header[i];
  }
  return sum;
}

// An octal field: digits, ended by NUL or space; false for anything else.
bool ParseOctal(const unsigned char* field, std::size_t width, std::uint64_t& value) {
  value = 0;
  std::size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  bool digits = false;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    if (value >> 60) return false;
    value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    digits = true;
  }
  return digits && (i == width || field[i] == '\0' || field[i] == ' ');
}

// Sizes of 8 GB and more do not fit eleven octal digits. Such a size is
// stored the way GNU tar and other common readers take it: the first byte's
// top bit set, then the value as a big-endian binary number.
constexpr std::uint64_t kLargestOctalSize = (1ull << 33) - 1;

void Size(char* field, std::uint64_t size) {
  if (size <= kLargestOctalSize) {
    Octal(field, kSizeSize, size);
    return;
  }
  field[0] = static_cast<char>(0x80);
  for (std::size_t i = kSizeSize - 1; i >= 1; --i, size >>= 8) field[i] = static_cast<char>(size & 0xFF);
}

bool ParseSize(const unsigned char* field, std::uint64_t& size) {
  if (field[0] != 0x80) return ParseOctal(field, kSizeSize, size);
  size = 0;
  for (std::size_t i = 1; i < kSizeSize; ++i) {
    if (size >> 55) return false;
    size = (size << 8) | field[i];
  }
  return true;
}

std::string Text(const unsigned char* field, std::size_t width) {
  std::size_t length = 0;
  while (length < width && field[length] != '\0') ++length;
  return std::string(reinterpret_cast<const char*>(field), length);
}

}  // namespace

bool WriteTarHeader(std::FILE* file, const std::string& name, std::uint64_t size, char type) {
  if (name.empty() || name.size() >= kNameSize) return false;
  char header[kTarBlock] = {};
  std::memcpy(header + kName, name.data(), name.size());
  Octal(header + kMode, 8, type == '5' ? 0755 : 0644);
  Octal(header + kUid, 8, 0);
  Octal(header + kGid, 8, 0);
  Size(header + kSize, size);
  Octal(header + kMtime, 12, 0);
  header[kType] = type;
  std::memcpy(header + kMagic, "ustar", 6);
  std::memcpy(header + kVersion, "00", 2);
  const unsigned sum = Checksum(reinterpret_cast<const unsigned char*>(header));
  std::snprintf(header + kChecksum, kChecksumSize, "%06o", sum);
  header[kChecksum + 7] = ' ';
  return std::fwrite(header, 1, kTarBlock, file) == kTarBlock;
}

bool WriteTarPadding(std::FILE* file, std::uint64_t size) {
  static const char zeros[kTarBlock] = {};
  const std::size_t pad = static_cast<std::size_t>((kTarBlock - size % kTarBlock) % kTarBlock);
  return pad == 0 || std::fwrite(zeros, 1, pad, file) == pad;
}

bool WriteTarEnd(std::FILE* file) {
  static const char zeros[2 * kTarBlock] = {};
  return std::fwrite(zeros, 1, sizeof zeros, file) == sizeof zeros;
}

TarProblem ReadTarMembers(std::FILE* file, std::uint64_t fileSize, std::vector<TarMember>& members,
                          std::string& error) {
  members.clear();
  std::uint64_t position = 0;
  unsigned char header[kTarBlock];
  while (true) {
    if (position + kTarBlock > fileSize) {
      error = "the archive ends inside a member header (truncated)";
      return TarProblem::Truncated;
    }
    if (!SeekFile(file, position) ||
        std::fread(header, 1, kTarBlock, file) != kTarBlock) {
      error = "cannot be read";
      return TarProblem::Unreadable;
    }
    bool zero = true;
    for (unsigned char byte : header) zero = zero && byte == 0;
    if (zero) return TarProblem::None;  // end of archive
    std::uint64_t stored = 0;
    std::uint64_t size = 0;
    if (!ParseOctal(header + kChecksum, kChecksumSize, stored) || stored != Checksum(header)) {
      error = "a member header has a wrong checksum (not a tar archive)";
      return TarProblem::Malformed;
    }
    if (!ParseSize(header + kSize, size)) {
      error = "a member header has an unreadable size";
      return TarProblem::Malformed;
    }
    TarMember member;
    member.name = Text(header + kName, kNameSize);
    if (std::memcmp(header + kMagic, "ustar", 5) == 0) {
      const std::string prefix = Text(header + kPrefix, kPrefixSize);
      if (!prefix.empty()) member.name = prefix + "/" + member.name;
    }
    member.type = header[kType] == '\0' ? '0' : static_cast<char>(header[kType]);
    member.offset = position + kTarBlock;
    member.size = size;
    if (member.offset + size > fileSize) {
      error = "the data of '" + member.name + "' runs past the end of the file (truncated)";
      return TarProblem::Truncated;
    }
    members.push_back(member);
    position = member.offset + (size + kTarBlock - 1) / kTarBlock * kTarBlock;
  }
}

}  // namespace emu
