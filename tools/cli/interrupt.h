// Ctrl-C and SIGTERM during a command: the signals are taken by a watcher
// thread instead of ending the program where it stands. It ends the child
// programs, removes the temporary files and folders and the half-written
// ".partial-<pid>-" files of the whole-file writer in the output folders,
// says on standard error how far the run got, and exits with status 130.
// Files are written under temporary names and renamed, so every output file
// is whole or absent at any moment.
#ifndef ZR6050EXT_TOOLS_CLI_INTERRUPT_H
#define ZR6050EXT_TOOLS_CLI_INTERRUPT_H

#include <sys/types.h>

#include <string>

namespace zrcli {

inline constexpr int kExitInterrupted = 130;

// Blocks SIGINT and SIGTERM in this thread (and so in every thread started
// after) and starts the watcher. Call once, first thing in main.
void InstallInterruptHandling();

// What the run is doing, for the line an interrupt prints.
void SetStage(const std::string& stage);

// A file or folder removed on an interrupt while it is registered.
class TemporaryPath {
 public:
  explicit TemporaryPath(std::string path);
  ~TemporaryPath();
  TemporaryPath(const TemporaryPath&) = delete;
  TemporaryPath& operator=(const TemporaryPath&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A folder where the library writes whole files under ".partial-" names:
// left-over partials of this process are removed from it on an interrupt.
void WatchOutputFolder(const std::string& folder);

// Child programs ended on an interrupt.
void RegisterChild(pid_t pid);
void UnregisterChild(pid_t pid);

}  // namespace zrcli

#endif
