#include "output_files.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "interrupt.h"
#include "tool_error.h"

namespace zrcli {
namespace {

namespace fs = std::filesystem;

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

std::string SystemReason(int error) { return std::strerror(error); }

void CheckOutputPath(const std::string& option, const std::string& path) {
  if (path.empty()) throw ToolError(option + " needs a file name");
  for (char c : path) {
    if (static_cast<unsigned char>(c) < 0x20) throw ToolError(option + ": the file name holds a control character");
  }
  const std::string folder = FolderOf(path);
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    throw ToolError(option + " " + path + ": cannot write there: folder " + folder + ": " +
                    SystemReason(fs::exists(folder, error) ? ENOTDIR : ENOENT));
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    throw ToolError(option + " " + path + ": cannot write there: " + SystemReason(errno));
  }
  if (fs::exists(path, error)) {
    if (fs::is_directory(path, error)) throw ToolError(option + " " + path + ": " + SystemReason(EISDIR));
    if (access(path.c_str(), W_OK) != 0) throw ToolError(option + " " + path + ": " + SystemReason(errno));
  }
  WatchOutputFolder(folder);
}

void CheckProgram(const std::string& program, const std::string& installHint) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
    if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return;
  }
  throw ToolError("cannot find " + program + " on PATH (" + installHint + ")");
}

void WriteWhole(const std::string& path, const std::string& content) {
  const fs::path final(path);
  const fs::path temporary =
      final.parent_path() / ("." + final.filename().string() + ".tmp-" + std::to_string(getpid()));
  TemporaryPath guard(temporary.string());
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) throw ToolError("writing " + path + ": " + SystemReason(errno));
  const bool written = std::fwrite(content.data(), 1, content.size(), out) == content.size();
  const int writeError = errno;
  if (std::fclose(out) != 0 || !written) {
    const int error = written ? errno : writeError;
    std::remove(temporary.c_str());
    throw ToolError("writing " + path + ": " + SystemReason(error));
  }
  if (std::rename(temporary.c_str(), final.c_str()) != 0) {
    const int error = errno;
    std::remove(temporary.c_str());
    throw ToolError("writing " + path + ": " + SystemReason(error));
  }
}

}  // namespace zrcli
