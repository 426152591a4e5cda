// Capture and waveform files of the virtual tester.
#ifndef ZREMU_FILES_CAPTURE_FILE_H
#define ZREMU_FILES_CAPTURE_FILE_H

#include <string>

#include "zrapi.h"

namespace emu {

// Both return 0, or a non-zero code with the reason in error.
int SaveCaptureFile(const zrapiCapture& capture, const char* fileName, std::string& error);
int LoadCaptureFile(const char* fileName, zrapiCapture& capture, std::string& error);

}  // namespace emu

#endif
