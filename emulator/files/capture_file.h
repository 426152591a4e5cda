// Capture and waveform files of the virtual tester, and SigMF recordings.
//
// The tester writes a capture as a SigMF archive: a POSIX tar archive
// (written to exactly the name given, whatever its extension) that holds,
// under a folder named after the file, "<name>.sigmf-meta" (JSON) and
// "<name>.sigmf-data" (the samples, complex 64-bit float little-endian
// "cf64_le": I then Q, in the tester's sample convention where |s|^2 is in
// mW). Metadata: see sigmf_metadata.h. A file appears under its name only
// when it is whole (zrcommon/whole_file_writer.h).
//
// It reads its own files and SigMF recordings from other tools: an archive
// (".sigmf", or any name), or a ".sigmf-meta"/".sigmf-data" pair named by
// either file or by their common stem. Samples cf64_le, cf32_le or ci16_le
// (ci16 full scale 32768 is amplitude 1.0), one channel, at any sample rate.
// A load refuses a file whose sample data is shorter than its metadata
// declares, or that ends inside a sample, as truncated, and one with more
// data than declared, or with a sample that is not a finite number, as
// malformed.
#ifndef ZREMU_FILES_CAPTURE_FILE_H
#define ZREMU_FILES_CAPTURE_FILE_H

#include <cstdint>
#include <string>

#include "zrapi.h"

namespace emu {

// The analyser's and the DUT model's sample rate: complex baseband at 80 MS/s.
inline constexpr double kTesterRateHz = 80e6;

inline constexpr int kCaptureFileCannotOpen = 5;   // missing, unreadable or unwritable
inline constexpr int kCaptureFileTruncated = 6;    // ends before its content does
inline constexpr int kCaptureFileMalformed = 7;    // not a capture archive or recording, bad metadata,
                                                   // or a recording that declares what cannot be read

// Both return 0, or one of the codes above with the reason in error. A
// failed save leaves a previous file of that name as it was.
int SaveCaptureFile(const zrapiCapture& capture, const char* fileName, std::string& error);
// outputRateHz > 0: a recording sampled at another rate is resampled to it
// (kTesterRateHz for the analyser and the DUT model) with the filter of
// dsp/resampler.h; a rate more than 10000 times above or below it, or a
// result of more than INT_MAX samples, is refused as malformed. 0 (or not a
// positive number): loaded at its own rate.
int LoadCaptureFile(const char* fileName, zrapiCapture& capture, std::string& error, double outputRateHz = 0.0);

// Called after each block of samples a save writes, with the bytes of the
// file written so far: lets a caller follow a long save (a test interrupts
// one there). Null for none.
using CaptureSaveObserver = void (*)(std::uint64_t bytesWritten);
void SetCaptureSaveObserver(CaptureSaveObserver observer);

}  // namespace emu

#endif
