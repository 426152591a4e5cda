#include "files/capture_file.h"

namespace emu {

int SaveCaptureFile(const zrapiCapture&, const char* fileName, std::string& error) {
  error = std::string("Save: the file format is not available yet: ") + (fileName ? fileName : "(null)");
  return 5;
}

int LoadCaptureFile(const char* fileName, zrapiCapture&, std::string& error) {
  error = std::string("LoadSignalFile: the file format is not available yet: ") +
          (fileName ? fileName : "(null)");
  return 5;
}

}  // namespace emu
