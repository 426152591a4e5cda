// The readers under fuzzing take file names: each fuzz process works in a
// fresh folder of its own under the system's temporary folder, so runs side
// by side never share files and the repository stays clean.
#ifndef ZR_FUZZ_SCRATCH_FOLDER_H
#define ZR_FUZZ_SCRATCH_FOLDER_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

inline void EnterScratchFolder() {
  std::string path = (std::filesystem::temp_directory_path() / "zr6050-fuzz.XXXXXX").string();
  if (mkdtemp(path.data()) == nullptr || chdir(path.c_str()) != 0) {
    std::perror("zr6050 fuzz: scratch folder");
    std::abort();
  }
}

inline void WriteBytes(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

#endif
