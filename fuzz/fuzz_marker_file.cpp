// The marker-file parser of the generator: any text, for a waveform whose
// length in samples is taken from the first eight bytes (so lengths near the
// 64-bit limits are tried too).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/marker_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  std::int64_t samples = 0;
  std::memcpy(&samples, data, sizeof samples);
  const std::string text(reinterpret_cast<const char*>(data + 8), size - 8);
  emu::MarkerFileContents contents;
  std::string error;
  if (emu::ParseMarkerText(text, "fuzz.txt", samples, contents, error) != 0) {
    // A refusal names the file and line.
    if (error.rfind("fuzz.txt:", 0) != 0) std::abort();
    return 0;
  }
  // Every segment accepted lies inside the waveform.
  for (const auto& segment : contents.segments) {
    if (segment.start < 0 || segment.length < 0 || segment.start > samples || segment.length > samples - segment.start) {
      std::abort();
    }
  }
  return 0;
}
