#include "zrcommon/whole_file_writer.h"

#include <cerrno>
#include <chrono>
#include <cstring>

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zrcommon {
namespace {

long long ProcessId() {
#if defined(_WIN32)
  return _getpid();
#else
  return static_cast<long long>(getpid());
#endif
}

// The data reaches the disk before the rename makes it visible, so a power
// loss after the rename cannot leave a named file of zeros.
bool SyncToDisk(std::FILE* file) {
  if (std::fflush(file) != 0) return false;
#if defined(_WIN32)
  return _commit(_fileno(file)) == 0;
#else
  return fsync(fileno(file)) == 0;
#endif
}

// Replaces `to` if it exists. std::rename refuses an existing target on
// Windows; MoveFileEx replaces it (same volume, so no copy).
bool ReplaceFile(const std::string& from, const std::string& to) {
#if defined(_WIN32)
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
  return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

std::string SystemReason() {
  const int code = errno;
  return code != 0 ? std::string(" (") + std::strerror(code) + ")" : std::string();
}

}  // namespace

WholeFileWriter::~WholeFileWriter() { Discard(); }

bool WholeFileWriter::Open(const std::string& finalName, std::string& error, Mode mode) {
  Discard();
  finalName_ = finalName;
  // Unique within the process (the clock) and across processes (the id).
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  temporaryName_ = finalName + ".partial-" + std::to_string(ProcessId()) + "-" + std::to_string(ticks);
  errno = 0;
  file_ = std::fopen(temporaryName_.c_str(), mode == Mode::kText ? "w" : "wb");
  if (file_ == nullptr) {
    error = "cannot be created" + SystemReason();
    temporaryName_.clear();
    return false;
  }
  return true;
}

bool WholeFileWriter::Commit(std::string& error) {
  if (file_ == nullptr) {
    error = "was not opened";
    return false;
  }
  errno = 0;
  const bool synced = std::ferror(file_) == 0 && SyncToDisk(file_);
  std::string reason = SystemReason();
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (!synced || !closed) {
    if (reason.empty()) reason = SystemReason();
    error = "cannot be written completely" + reason;
    Discard();
    return false;
  }
  errno = 0;
  if (!ReplaceFile(temporaryName_, finalName_)) {
    error = "cannot replace the file of that name" + SystemReason();
    Discard();
    return false;
  }
  temporaryName_.clear();
  return true;
}

void WholeFileWriter::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporaryName_.empty()) {
    std::remove(temporaryName_.c_str());
    temporaryName_.clear();
  }
}

}  // namespace zrcommon
