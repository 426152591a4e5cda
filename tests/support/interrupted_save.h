// Child processes that write files and are stopped on the way: killed in the
// middle of a capture-file save, or refused bytes by a file-size limit as a
// full disk refuses them. POSIX only (fork, setrlimit); on Windows every
// helper reports that it did not run.
#ifndef ZR_TESTS_SUPPORT_INTERRUPTED_SAVE_H
#define ZR_TESTS_SUPPORT_INTERRUPTED_SAVE_H

#include <cstdint>
#include <functional>
#include <string>

// Runs `save` in a child process whose first capture-file save stops after
// its first block of samples; the child is then killed with SIGKILL. True
// when the child was killed there (not before the save began, and not after
// it finished).
bool KillInTheMiddleOfASave(const std::function<void()>& save);

// Runs `call` in a child process whose files may not grow past `limitBytes`
// (a write past the limit fails with EFBIG). `reported` receives the text
// the call returned. False when the child did not run to its end.
bool RunWithFileSizeLimit(std::uint64_t limitBytes, const std::function<std::string()>& call,
                          std::string& reported);

#endif
