// Capture and waveform files of the virtual tester: SigMF archives.
//
// A file is a POSIX tar archive (written to exactly the name given, whatever
// its extension) that holds, under a folder named after the file,
// "<name>.sigmf-meta" (JSON) and "<name>.sigmf-data" (the samples, complex
// 64-bit float little-endian "cf64_le": I then Q, in the tester's sample
// convention where |s|^2 is in mW). The metadata carries the SigMF core
// fields (datatype, sample_rate, version, captures with the centre
// frequency) and, under the "zr6050" extension, the capture type (1 = HT40
// three-band capture), the three band frequencies in Hz, the sample count
// and whether the capture has a Q part. Loading also accepts "cf32_le" data.
// Numbers are written in the shortest form that reads back exactly; JSON has
// no infinity or NaN, so such a frequency is written as null and loads as 0.
// A load refuses a file whose sample data is shorter than its metadata
// declares as truncated, and one with more data than declared as malformed.
#ifndef ZREMU_FILES_CAPTURE_FILE_H
#define ZREMU_FILES_CAPTURE_FILE_H

#include <string>

#include "zrapi.h"

namespace emu {

inline constexpr int kCaptureFileCannotOpen = 5;   // missing, unreadable or unwritable
inline constexpr int kCaptureFileTruncated = 6;    // ends before its content does
inline constexpr int kCaptureFileMalformed = 7;    // not a capture archive, or bad metadata

// Both return 0, or one of the codes above with the reason in error.
int SaveCaptureFile(const zrapiCapture& capture, const char* fileName, std::string& error);
int LoadCaptureFile(const char* fileName, zrapiCapture& capture, std::string& error);

}  // namespace emu

#endif
