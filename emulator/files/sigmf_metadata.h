// The metadata of a SigMF recording (the ".sigmf-meta" JSON document): what
// the virtual tester reads from it and what it writes for its own captures.
//
// Read: "global" with core:datatype (cf64_le, cf32_le or ci16_le: complex,
// I then Q, little-endian; ci16 full scale 32768 is taken as amplitude 1.0),
// core:sample_rate (Hz, any positive rate), optionally core:num_channels (1
// only: interleaved channels would be misread as one), and the first entry
// of "captures" for core:frequency (Hz). A recording that declares anything
// the reader cannot take as written (another sample type, several channels,
// header bytes inside the data, a dataset kept elsewhere, metadata only) is
// refused, never guessed at.
// The tester's own captures also carry the "zr6050" extension: capture type
// (1 = HT40 three-band capture), the three band frequencies in Hz, the
// sample count and whether the capture has a Q part.
#ifndef ZREMU_FILES_SIGMF_METADATA_H
#define ZREMU_FILES_SIGMF_METADATA_H

#include <string>

#include "zrapi.h"

namespace emu {

enum class SampleFormat { Cf64, Cf32, Ci16 };

struct RecordingInfo {
  SampleFormat format = SampleFormat::Cf64;
  int componentBytes = 8;  // bytes of I (and of Q) in one sample
  double sampleRateHz = 0.0;
  int captureType = 0;
  bool keepImag = true;  // false: the capture had no Q part
  double side1Hz = 0.0;
  double centerHz = 0.0;
  double side2Hz = 0.0;
  bool declaresCount = false;
  double declaredCount = 0.0;  // zr6050:num_samples
};

// False with the reason for a document that is not JSON or that declares
// something the reader does not take (see above).
bool ReadSigmfMetadata(const std::string& text, RecordingInfo& info, std::string& reason);

// The metadata of a capture saved as cf64_le with `sampleCount` samples.
// JSON has no infinity or NaN: such a number is written as null, which reads
// back as "not given".
std::string WriteSigmfMetadata(const zrapiCapture& capture, long long sampleCount);

}  // namespace emu

#endif
