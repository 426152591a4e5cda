// The capture and recording readers: the tester's own capture archives and
// SigMF recordings from other tools, as an archive or as a .sigmf-meta /
// .sigmf-data pair, loaded at their own rate or resampled to 80 MS/s.
//
// Input: byte 0 chooses the layout (bit 0: pair instead of archive) and the
// rate handling (bit 1: resample to 80 MS/s); for a pair, bytes 1-2 give the
// length of the metadata (little-endian), the data file takes the rest.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/capture_file.h"
#include "scratch_folder.h"
#include "zrapi.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnterScratchFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool pair = (data[0] & 1) != 0;
  const double rate = (data[0] & 2) != 0 ? emu::kTesterRateHz : 0.0;
  ++data;
  --size;
  const char* name = "capture.sig";
  if (pair) {
    if (size < 2) return 0;
    const std::size_t metaSize = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    WriteBytes("rec.sigmf-meta", data + 2, metaSize);
    WriteBytes("rec.sigmf-data", data + 2 + metaSize, size - 2 - metaSize);
    name = "rec.sigmf-meta";
  } else {
    WriteBytes(name, data, size);
  }
  zrapiCapture capture;
  std::string error;
  const int rc = emu::LoadCaptureFile(name, capture, error, rate);
  if (rc != 0) {
    // A refusal says which file and why, with one of the documented codes.
    if (error.empty() || (rc != emu::kCaptureFileCannotOpen && rc != emu::kCaptureFileTruncated &&
                          rc != emu::kCaptureFileMalformed)) {
      std::abort();
    }
    return 0;
  }
  // A loaded capture is usable as it says: every sample readable, a rate.
  if (capture.numSamples < 0 || (capture.numSamples > 0 && capture.realSamples == nullptr) ||
      !(capture.sampleRate > 0.0) || (rate > 0.0 && capture.sampleRate != rate)) {
    std::abort();
  }
  double sum = 0.0;
  for (int n = 0; n < capture.numSamples; ++n) {
    sum += capture.realSamples[n] + (capture.imagSamples != nullptr ? capture.imagSamples[n] : 0.0);
  }
  // Saved again, it loads again with the same count.
  std::string saveError;
  if (emu::SaveCaptureFile(capture, "again.sig", saveError) != 0) std::abort();
  zrapiCapture again;
  if (emu::LoadCaptureFile("again.sig", again, saveError) != 0 || again.numSamples != capture.numSamples) std::abort();
  volatile double sink = sum;  // every sample was read
  (void)sink;
  return 0;
}
