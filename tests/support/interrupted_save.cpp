/*
 * Runs a file-writing call in a forked child and judges how it ended, with a pipe carrying back
 * either a one-byte ready signal or the call's returned text. On Windows both helpers return false
 * without running anything. The parent closes its copy of the write end before reading, so a child
 * that exits early shows up as end-of-file instead of a read that never returns.
 */
#include "support/interrupted_save.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "files/capture_file.h"

#if defined(_WIN32)

bool KillInTheMiddleOfASave(const std::function<void()>&) { return false; }

bool RunWithFileSizeLimit(std::uint64_t, const std::function<std::string()>&, std::string&) { return false; }

#else

namespace {

// Write end of the pipe, set in the child before the save; the observer has no other way to reach
// it.
int pipeToParent = -1;

// Runs inside the child's save: tells the parent the save is under way,
// then waits to be killed.
void StopMidSave(std::uint64_t) {
  const char ready = 'r';
  // If the byte cannot be sent, the child exits with 3, so the parent reads nothing and reports
  // the save as not started.
  if (write(pipeToParent, &ready, 1) != 1) _exit(3);
  for (;;) pause();
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

}  // namespace

bool KillInTheMiddleOfASave(const std::function<void()>& save) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    pipeToParent = fds[1];
    emu::SetCaptureSaveObserver(StopMidSave);
    save();
    _exit(2);  // the save finished: the observer never stopped it
  }
  close(fds[1]);
  char ready = 0;
  const bool started = child > 0 && read(fds[0], &ready, 1) == 1;
  close(fds[0]);
  if (child < 0) return false;
  kill(child, SIGKILL);
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return started && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool RunWithFileSizeLimit(std::uint64_t limitBytes, const std::function<std::string()>& call,
                          std::string& reported) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    signal(SIGXFSZ, SIG_IGN);  // the write then fails instead of ending the process
    const rlimit limit{limitBytes, limitBytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(90);
    const std::string text = call();
    if (write(fds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(91);
    _exit(0);
  }
  close(fds[1]);
  // The pipe is drained before waitpid, so a child whose text fills the pipe buffer is not left
  // blocked in its write.
  reported = child > 0 ? ReadAll(fds[0]) : std::string();
  close(fds[0]);
  if (child < 0) return false;
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

#endif
